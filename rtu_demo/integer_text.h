#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtu_demo {

// The integer conversion the operator's field texts go through: an optional '+' or '-', then
// either decimal digits or a hexadecimal number after '$' or "0x". Blanks, fractions, other
// characters and numbers outside the signed 32-bit range are refused.
[[nodiscard]] std::optional<std::int32_t> parse_int(std::string_view text);

// "'<text>' is not a valid integer value" (the error report adds the full stop).
[[nodiscard]] std::string not_an_integer(std::string_view text);

}  // namespace rtu_demo

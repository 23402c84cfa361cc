#pragma once

#include <cstdint>

namespace modbus {

// The standard name of an exception code ("illegal data address"); nullptr for a code the
// protocol does not name.
[[nodiscard]] const char* exception_name(std::uint8_t code);

}  // namespace modbus

#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace modbus {

// Two upper-case hex digits and one space per byte; an empty frame gives "".
[[nodiscard]] std::string hex_text(std::span<const std::uint8_t> bytes);

}  // namespace modbus

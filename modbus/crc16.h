#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace modbus {

// Modbus CRC-16 (reflected 0xA001, initial 0xFFFF, no final XOR), table driven.
// The low byte of the result goes on the wire first.
[[nodiscard]] std::uint16_t crc16(std::span<const std::uint8_t> bytes);

[[nodiscard]] inline std::uint16_t crc16(const std::uint8_t* data, std::size_t count) {
    return crc16(std::span<const std::uint8_t>(data, count));
}

}  // namespace modbus

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace modbus {

using Frame = std::vector<std::uint8_t>;

enum Function : std::uint8_t {
    kReadHolding = 0x03,
    kWriteSingle = 0x06,
    kWriteMultiple = 0x10,
    kReadMemory = 0x40,
    kWriteMemory = 0x41,
};

// Largest counts whose byte count still fits the frame's 8-bit byte count field.
inline constexpr std::size_t kMaxWriteRegisters = 127;
inline constexpr std::size_t kMaxMemoryWords = 63;

// Function 03: 8 bytes.
[[nodiscard]] Frame build_read_registers(std::uint8_t slave, std::uint16_t start,
                                         std::uint16_t count);
// Function 06: 8 bytes.
[[nodiscard]] Frame build_write_register(std::uint8_t slave, std::uint16_t reg,
                                         std::uint16_t value);
// Function 16: 2n + 9 bytes; nullopt when n > 127 (the byte count would not fit 8 bits).
[[nodiscard]] std::optional<Frame> build_write_registers(std::uint8_t slave, std::uint16_t start,
                                                         std::span<const std::uint16_t> values);
// Function 0x40: 10 bytes; nullopt when count > 63 (the reply's byte count would not fit).
[[nodiscard]] std::optional<Frame> build_read_memory(std::uint8_t slave, std::uint32_t address,
                                                     std::uint16_t count);
// Function 0x41: 4n + 11 bytes; nullopt when n > 63.
[[nodiscard]] std::optional<Frame> build_write_memory(std::uint8_t slave, std::uint32_t address,
                                                      std::span<const std::uint32_t> words);

// Appends the CRC of everything already in the frame, low byte first.
void append_crc(Frame& frame);

// A reply of L bytes is intact when the CRC of its first L - 2 bytes matches its last two.
[[nodiscard]] bool reply_intact(std::span<const std::uint8_t> reply);

// The whole 32-bit words (most significant byte first) of a 0x40 reply's data: the bytes
// between the byte count and the CRC, as many as the byte count says and the reply holds.
[[nodiscard]] std::vector<std::uint32_t> memory_reply_words(std::span<const std::uint8_t> reply);

}  // namespace modbus

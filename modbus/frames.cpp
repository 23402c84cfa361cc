/*
 * Builds request frames byte by byte, and checks and unpacks replies. Each builder starts with the
 * slave and function bytes, appends its fields most significant byte first and calls append_crc
 * last, because the CRC covers whatever the frame holds at that moment. Counts with a limit are
 * tested before anything is built, so a refused request leaves no partial frame.
 * memory_reply_words checks neither CRC nor function byte, so callers need reply_intact first.
 */
#include "modbus/frames.h"

#include <algorithm>

#include "modbus/crc16.h"

namespace modbus {

namespace {

void put16(Frame& f, std::uint16_t v) {
    f.push_back(static_cast<std::uint8_t>(v >> 8));
    f.push_back(static_cast<std::uint8_t>(v));
}

void put32(Frame& f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v >> 16));
    put16(f, static_cast<std::uint16_t>(v));
}

// The length only reserves room for the finished frame, CRC included; the frame returned holds two
// bytes.
Frame header(std::uint8_t slave, Function function, std::size_t length) {
    Frame f;
    f.reserve(length);
    f.push_back(slave);
    f.push_back(function);
    return f;
}

}  // namespace

void append_crc(Frame& frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

Frame build_read_registers(std::uint8_t slave, std::uint16_t start, std::uint16_t count) {
    Frame f = header(slave, kReadHolding, 8);
    put16(f, start);
    put16(f, count);
    append_crc(f);
    return f;
}

Frame build_write_register(std::uint8_t slave, std::uint16_t reg, std::uint16_t value) {
    Frame f = header(slave, kWriteSingle, 8);
    put16(f, reg);
    put16(f, value);
    append_crc(f);
    return f;
}

std::optional<Frame> build_write_registers(std::uint8_t slave, std::uint16_t start,
                                           std::span<const std::uint16_t> values) {
    if (values.size() > kMaxWriteRegisters) {
        return std::nullopt;
    }
    // Nine bytes surround the data: slave, function, start (2), count (2), byte count and CRC (2).
    Frame f = header(slave, kWriteMultiple, 2 * values.size() + 9);
    put16(f, start);
    put16(f, static_cast<std::uint16_t>(values.size()));
    f.push_back(static_cast<std::uint8_t>(2 * values.size()));
    for (std::uint16_t v : values) {
        put16(f, v);
    }
    append_crc(f);
    return f;
}

std::optional<Frame> build_read_memory(std::uint8_t slave, std::uint32_t address,
                                       std::uint16_t count) {
    if (count > kMaxMemoryWords) {
        return std::nullopt;
    }
    Frame f = header(slave, kReadMemory, 10);
    put32(f, address);
    put16(f, count);
    append_crc(f);
    return f;
}

std::optional<Frame> build_write_memory(std::uint8_t slave, std::uint32_t address,
                                        std::span<const std::uint32_t> words) {
    // 63 words give a byte count of 252; 64 would give 256, which wraps to 0 in the 8-bit field.
    if (words.size() > kMaxMemoryWords) {
        return std::nullopt;
    }
    Frame f = header(slave, kWriteMemory, 4 * words.size() + 11);
    put32(f, address);
    put16(f, static_cast<std::uint16_t>(words.size()));
    f.push_back(static_cast<std::uint8_t>(4 * words.size()));
    for (std::uint32_t w : words) {
        put32(f, w);
    }
    append_crc(f);
    return f;
}

bool reply_intact(std::span<const std::uint8_t> reply) {
    if (reply.size() < 3) {
        return false;
    }
    const std::size_t n = reply.size();
    const std::uint16_t crc = crc16(reply.first(n - 2));
    // The low CRC byte arrives first: 0x1234 is received as 34 12.
    return crc == (reply[n - 2] | reply[n - 1] << 8);
}

std::vector<std::uint32_t> memory_reply_words(std::span<const std::uint8_t> reply) {
    std::vector<std::uint32_t> words;
    if (reply.size() < 5)
        return words;
    // Slave, function, byte count and CRC are the five bytes that are not data. Taking the smaller
    // length keeps the reads inside the reply: 13 bytes announcing 12 give min(12, 8) = 8, so two
    // words.
    const std::size_t bytes = std::min<std::size_t>(reply[2], reply.size() - 5);
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        const std::uint8_t* b = reply.data() + 3 + i;
        words.push_back(static_cast<std::uint32_t>(b[0]) << 24 |
                        static_cast<std::uint32_t>(b[1]) << 16 |
                        static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
    }
    return words;
}

}  // namespace modbus

/*
 * Checks the Modbus codec by comparing bytes: CRC, hex text and request frames are held against
 * fixed values, and the CRC also against a slow bitwise computation kept here. The expected frames
 * are written out with their CRC bytes, so a wrong field order, byte order or checksum shows in
 * the same comparison. Further tests cover the limits of the one-byte byte count and the integrity
 * check on replies.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "modbus/crc16.h"
#include "modbus/frames.h"
#include "modbus/hex_text.h"

namespace {

using modbus::Frame;

Frame bytes(std::initializer_list<int> list) {
    Frame f;
    for (int b : list)
        f.push_back(static_cast<std::uint8_t>(b));
    return f;
}

// Reference for modbus::crc16: reflected polynomial 0xA001, low bit first, start value 0xFFFF, no
// final inversion.
std::uint16_t bitwise_crc(const Frame& data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

TEST(Crc16, EmptyInputIsInitialValue) {
    EXPECT_EQ(modbus::crc16(Frame{}), 0xFFFF);
}

// The fixed seed gives the same 500 frames of 0 to 299 bytes on each run, so a failure can be
// reproduced.
TEST(Crc16, TablesMatchBitwiseComputationOnRandomData) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 500; ++round) {
        Frame data(rng() % 300);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(modbus::crc16(data), bitwise_crc(data)) << "length " << data.size();
    }
}

TEST(HexText, UpperCaseDigitsEachFollowedBySpace) {
    EXPECT_EQ(modbus::hex_text(Frame{}), "");
    EXPECT_EQ(modbus::hex_text(bytes({0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1})),
              "01 03 00 10 00 16 C5 C1 ");
    EXPECT_EQ(modbus::hex_text(bytes({0xAB, 0x0F})), "AB 0F ");
}

// Fields go high byte first, the CRC low byte first: C5 C1 ends a frame whose CRC is 0xC1C5.
TEST(Frames, KnownRequestFrames) {
    EXPECT_EQ(modbus::build_read_registers(1, 16, 22),
              bytes({0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1}));
    EXPECT_EQ(modbus::build_write_register(1, 48, 1),
              bytes({0x01, 0x06, 0x00, 0x30, 0x00, 0x01, 0x48, 0x05}));
    const std::uint16_t zeros[] = {0, 0};
    EXPECT_EQ(
        modbus::build_write_registers(1, 19, zeros),
        bytes({0x01, 0x10, 0x00, 0x13, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0xB2, 0xB6}));
    EXPECT_EQ(modbus::build_read_memory(1, 0x0803C000, 4),
              bytes({0x01, 0x40, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x04, 0xB8, 0x88}));
}

TEST(Frames, LiveStatusHexTextIs24Characters) {
    const std::string text = modbus::hex_text(modbus::build_read_registers(1, 16, 22));
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(text.back(), ' ');
}

TEST(Frames, WriteMemoryLayoutAndByteCount) {
    std::vector<std::uint32_t> words(32);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = 0x11223300u + i;
    const auto f32 = modbus::build_write_memory(1, 0x0803C080, words);
    ASSERT_TRUE(f32);
    // 9 bytes up to and including the byte count, 32 words of 4 and 2 of CRC: 9 + 128 + 2 = 139.
    // With 8 words it is 9 + 32 + 2 = 43.
    EXPECT_EQ(f32->size(), 139u);
    EXPECT_EQ((*f32)[8], 0x80);
    EXPECT_EQ(
        Frame(f32->begin(), f32->begin() + 13),
        bytes({0x01, 0x41, 0x08, 0x03, 0xC0, 0x80, 0x00, 0x20, 0x80, 0x11, 0x22, 0x33, 0x00}));
    EXPECT_TRUE(modbus::reply_intact(*f32));

    const auto f8 = modbus::build_write_memory(1, 0x0803C000, std::span(words).first(8));
    ASSERT_TRUE(f8);
    EXPECT_EQ(f8->size(), 43u);
    EXPECT_EQ((*f8)[8], 32);
}

TEST(Frames, CountsWhoseByteCountDoesNotFitAreRefused) {
    std::vector<std::uint16_t> regs(128);
    // 128 registers make 256 bytes, one more than the count byte holds; 127 make 254. Memory words
    // take 4 bytes, so 64 are refused and 63 make 252.
    EXPECT_FALSE(modbus::build_write_registers(1, 0, regs));
    EXPECT_TRUE(modbus::build_write_registers(1, 0, std::span(regs).first(127)));
    std::vector<std::uint32_t> words(64);
    EXPECT_FALSE(modbus::build_write_memory(1, 0x0803C000, words));
    EXPECT_TRUE(modbus::build_write_memory(1, 0x0803C000, std::span(words).first(63)));
    EXPECT_FALSE(modbus::build_read_memory(1, 0x0803C000, 64));
}

TEST(ReplyCheck, IntactAndDamagedReplies) {
    const Frame exception = bytes({0x01, 0x83, 0x02, 0xC0, 0xF1});
    EXPECT_TRUE(modbus::reply_intact(exception));
    Frame swapped = exception;
    std::swap(swapped[3], swapped[4]);
    EXPECT_FALSE(modbus::reply_intact(swapped));
    Frame flipped = exception;
    flipped[2] ^= 0x01;
    EXPECT_FALSE(modbus::reply_intact(flipped));
    EXPECT_FALSE(modbus::reply_intact(Frame{}));
    // FF FF equals the CRC of no data, so comparing checksums alone would pass it; a frame without
    // address and function must still fail.
    EXPECT_FALSE(modbus::reply_intact(bytes({0xFF, 0xFF})));
}

}  // namespace

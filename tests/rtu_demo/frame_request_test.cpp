/*
 * Checks how typed field texts become a Modbus RTU request, and how a field with an upper limit is
 * corrected. build_request() converts the texts first and then builds the frame for the chosen
 * function, giving either a frame or an error text. The expected frames are written out in full
 * with their checksum, so a change in byte order, truncation or length shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "modbus/hex_text.h"
#include "rtu_demo/frame_request.h"

namespace {

using rtu_demo::FrameFunction;

// Fills the value fields with "0", because they are converted for every request and an unset text
// would be reported as an error before the frame is built.
rtu_demo::FieldTexts fields(std::string start, std::string count, std::string slave) {
    rtu_demo::FieldTexts f{std::move(start), std::move(count), std::move(slave), {}};
    f.values.fill("0");
    return f;
}

std::string hex(const rtu_demo::BuildResult& r) {
    return r.frame ? modbus::hex_text(*r.frame) : std::string("<none>");
}

// All fields start out wrong and are mended one at a time; each error names the next field in
// line, which shows that conversion stops at the first failure.
TEST(BuildRequest, ConversionOrderIsStartCountSlaveThenValues) {
    auto f = fields("s", "c", "a");
    f.values[0] = "v1";
    // The last value field. A read request sends no values, yet this one is still converted and
    // reported.
    f.values[31] = "v32";
    EXPECT_EQ(build_request(f, FrameFunction::kReadRegisters).error,
              "'s' is not a valid integer value");
    f.start = "1";
    EXPECT_EQ(build_request(f, FrameFunction::kReadRegisters).error,
              "'c' is not a valid integer value");
    f.count = "1";
    EXPECT_EQ(build_request(f, FrameFunction::kReadRegisters).error,
              "'a' is not a valid integer value");
    f.slave = "1";
    EXPECT_EQ(build_request(f, FrameFunction::kReadRegisters).error,
              "'v1' is not a valid integer value");
    f.values[0] = "0";
    EXPECT_EQ(build_request(f, FrameFunction::kReadRegisters).error,
              "'v32' is not a valid integer value");
}

TEST(BuildRequest, NoFunctionBuildsNothingButStillConverts) {
    auto f = fields("1", "1", "1");
    const auto quiet = build_request(f, std::nullopt);
    EXPECT_FALSE(quiet.frame.has_value());
    EXPECT_TRUE(quiet.error.empty());
    // A sign without digits is no number, even with no function chosen.
    f.values[5] = "-";
    EXPECT_EQ(build_request(f, std::nullopt).error, "'-' is not a valid integer value");
}

TEST(BuildRequest, KeepsLowBitsOfSlaveStartAndValues) {
    // $10000 is 65536, whose low 16 bits are 0000, and slave -1 keeps its low byte FF. Likewise
    // 65537 is sent as 00 01 and -2 as FF FE.
    auto f = fields("$10000", "2", "-1");
    f.values[0] = "65537";
    f.values[1] = "-2";
    EXPECT_EQ(hex(build_request(f, FrameFunction::kWriteRegisters)),
              "FF 10 00 00 00 02 04 00 01 FF FE 55 F4 ");
}

// The fields read integers as servocfg does: leading blanks, hexadecimal wrapping at 32 bits.
TEST(BuildRequest, FieldsTakeBlanksAndThirtyTwoBitHex) {
    auto f = fields(" 1", "\t2", " 1");
    // Wraps to -1, so the register gets FF FF. The next value, -65535, has the low 16 bits 0001.
    f.values[0] = "$FFFFFFFF";
    f.values[1] = "-$FFFF";
    EXPECT_EQ(hex(build_request(f, FrameFunction::kWriteRegisters)),
              "01 10 00 01 00 02 04 FF FF 00 01 F3 87 ");
    // As a count the same text is -1 and is refused; the message quotes the text as typed, not the
    // number.
    EXPECT_EQ(build_request(fields("1", "$FFFFFFFF", "1"), FrameFunction::kWriteRegisters).error,
              "'$FFFFFFFF' is not a valid register count (0..32)");
}

TEST(BuildRequest, WriteRegistersRefusesCountOutsideValueFields) {
    // Just outside the range on both sides and far away from it. The count decides how many value
    // fields are read, so it is refused before a frame exists.
    for (const char* count : {"-1", "-32768", "33", "2147483647"}) {
        const auto result = build_request(fields("1", count, "1"), FrameFunction::kWriteRegisters);
        EXPECT_FALSE(result.frame.has_value()) << count;
        EXPECT_EQ(result.error,
                  std::string("'") + count + "' is not a valid register count (0..32)");
    }
}

TEST(BuildRequest, ReadAndSingleWriteTolerateAnyCount) {
    // A read carries only the low 16 bits of the count, here FF FF. A single write has no count in
    // its frame: 00 00 there is the first value field, so 100000 has no effect.
    EXPECT_EQ(hex(build_request(fields("1", "-1", "1"), FrameFunction::kReadRegisters)),
              "01 03 00 01 FF FF 15 BA ");
    EXPECT_EQ(hex(build_request(fields("1", "100000", "1"), FrameFunction::kWriteRegister)),
              "01 06 00 01 00 00 D8 0A ");
}

TEST(BuildRequest, ThirtyTwoValuesFillTheLongestFrame) {
    auto f = fields("1", "32", "1");
    f.values[0] = "1";
    f.values[31] = "32";
    const auto result = build_request(f, FrameFunction::kWriteRegisters);
    ASSERT_TRUE(result.frame.has_value());
    // 7 bytes of header, 32 * 2 bytes of values and 2 bytes of checksum make 73.
    EXPECT_EQ(result.frame->size(), 73u);
    EXPECT_EQ(hex(result),
              "01 10 00 01 00 20 40 00 01 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 20 D9 33 ");
}

// One row of the table below. The null pointers separate "nothing happens" from an empty text.
struct LimitCase {
    const char* text;
    std::int32_t limit;
    const char* replacement;  // nullptr: the text stays
    const char* error;        // nullptr: nothing reported
};

class UpperLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(UpperLimit, Rule) {
    const LimitCase& c = GetParam();
    const auto result = rtu_demo::check_upper_limit(c.text, c.limit);
    // The optional is mapped to "<stays>" so that a missing replacement and an expected one are
    // compared as plain strings.
    EXPECT_EQ(result.replacement.value_or("<stays>"), c.replacement ? c.replacement : "<stays>");
    EXPECT_EQ(result.error, c.error ? c.error : "");
}

// Only the upper side is limited: 33 becomes "32", while -5 stays. The number is compared, not the
// text, so $21 is 33 and is replaced as well. Text that does not convert is reported and left as
// it is; 9999999999 is too large for 32 bits and counts as such.
INSTANTIATE_TEST_SUITE_P(
    Fields, UpperLimit,
    testing::Values(LimitCase{"32", 32, nullptr, nullptr}, LimitCase{"33", 32, "32", nullptr},
                    LimitCase{"$21", 32, "32", nullptr}, LimitCase{"-5", 32, nullptr, nullptr},
                    LimitCase{" 40", 32, "32", nullptr},
                    LimitCase{"$FFFFFFFF", 255, nullptr, nullptr},  // -1: below the limit
                    LimitCase{"256", 255, "255", nullptr},
                    LimitCase{"65536", 65535, "65535", nullptr},
                    LimitCase{"-", 255, nullptr, "'-' is not a valid integer value"},
                    LimitCase{"", 32, nullptr, "'' is not a valid integer value"},
                    LimitCase{"9999999999", 65535, nullptr,
                              "'9999999999' is not a valid integer value"}));

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "modbus/hex_text.h"
#include "rtu_demo/frame_request.h"
#include "rtu_demo/integer_text.h"

namespace {

using rtu_demo::FrameFunction;

struct Accepted {
    const char* text;
    std::int32_t value;
};

class ParseIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ParseIntAccepts, Text) {
    const auto result = rtu_demo::parse_int(GetParam().text);
    ASSERT_TRUE(result.has_value()) << GetParam().text;
    EXPECT_EQ(*result, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Integers, ParseIntAccepts,
                         testing::Values(Accepted{"0", 0}, Accepted{"-1", -1}, Accepted{"+17", 17},
                                         Accepted{"007", 7}, Accepted{"2147483647", 2147483647},
                                         Accepted{"-2147483648", -2147483647 - 1},
                                         Accepted{"$FF", 255}, Accepted{"$ff", 255},
                                         Accepted{"0x1F", 31}, Accepted{"0X10", 16},
                                         Accepted{"-$10", -16}, Accepted{"$7FFFFFFF", 2147483647},
                                         Accepted{"00000000000000000000042", 42}));

class ParseIntRefuses : public testing::TestWithParam<const char*> {};

TEST_P(ParseIntRefuses, Text) {
    EXPECT_FALSE(rtu_demo::parse_int(GetParam()).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(NotIntegers, ParseIntRefuses,
                         testing::Values("", "-", "+", "x", "1.5", "1e3", " 1", "1 ", "1-", "--1",
                                         "2147483648", "-2147483649", "99999999999999999999999",
                                         "$", "0x", "$G", "0x-1", "$100000000", "１", "12a"));

TEST(NotAnInteger, QuotesTheTextAsTyped) {
    EXPECT_EQ(rtu_demo::not_an_integer(""), "'' is not a valid integer value");
    EXPECT_EQ(rtu_demo::not_an_integer("1.5"), "'1.5' is not a valid integer value");
}

rtu_demo::FieldTexts fields(std::string start, std::string count, std::string slave) {
    rtu_demo::FieldTexts f{std::move(start), std::move(count), std::move(slave), {}};
    f.values.fill("0");
    return f;
}

std::string hex(const rtu_demo::BuildResult& r) {
    return r.frame ? modbus::hex_text(*r.frame) : std::string("<none>");
}

TEST(BuildRequest, ConversionOrderIsStartCountSlaveThenValues) {
    auto f = fields("s", "c", "a");
    f.values[0] = "v1";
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
    f.values[5] = "-";
    EXPECT_EQ(build_request(f, std::nullopt).error, "'-' is not a valid integer value");
}

TEST(BuildRequest, KeepsLowBitsOfSlaveStartAndValues) {
    auto f = fields("$10000", "2", "-1");
    f.values[0] = "65537";
    f.values[1] = "-2";
    EXPECT_EQ(hex(build_request(f, FrameFunction::kWriteRegisters)),
              "FF 10 00 00 00 02 04 00 01 FF FE 55 F4 ");
}

TEST(BuildRequest, WriteRegistersRefusesCountOutsideValueFields) {
    for (const char* count : {"-1", "-32768", "33", "2147483647"}) {
        const auto result = build_request(fields("1", count, "1"), FrameFunction::kWriteRegisters);
        EXPECT_FALSE(result.frame.has_value()) << count;
        EXPECT_EQ(result.error,
                  std::string("'") + count + "' is not a valid register count (0..32)");
    }
}

TEST(BuildRequest, ReadAndSingleWriteTolerateAnyCount) {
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
    EXPECT_EQ(result.frame->size(), 73u);
    EXPECT_EQ(hex(result),
              "01 10 00 01 00 20 40 00 01 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 20 D9 33 ");
}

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
    EXPECT_EQ(result.replacement.value_or("<stays>"), c.replacement ? c.replacement : "<stays>");
    EXPECT_EQ(result.error, c.error ? c.error : "");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UpperLimit,
    testing::Values(LimitCase{"32", 32, nullptr, nullptr}, LimitCase{"33", 32, "32", nullptr},
                    LimitCase{"$21", 32, "32", nullptr}, LimitCase{"-5", 32, nullptr, nullptr},
                    LimitCase{"256", 255, "255", nullptr},
                    LimitCase{"65536", 65535, "65535", nullptr},
                    LimitCase{"-", 255, nullptr, "'-' is not a valid integer value"},
                    LimitCase{"", 32, nullptr, "'' is not a valid integer value"},
                    LimitCase{"9999999999", 65535, nullptr,
                              "'9999999999' is not a valid integer value"}));

}  // namespace

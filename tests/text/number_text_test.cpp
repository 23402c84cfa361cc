/*
 * Checks the conversions between texts and numbers: integers, decimals multiplied by a factor,
 * fixed-point formatting and the error messages. The integer and decimal checks are tables in
 * which each row becomes a test of its own. Every decimal row goes through check_decimal() twice,
 * once in the locale in force and once under CommaLocale, which swaps the C locale of the whole
 * process and puts the old one back when it goes. Where no comma locale can be set, those parts
 * are skipped rather than failed.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "text/number_text.h"

namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;  // nullopt: not an integer
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// IntegerCase. Failures then show the text instead of the bytes of the struct.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IntegerText : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerText, Converts) {
    // Both sides are optionals, so a refused text matches only nullopt and a result of 0 cannot
    // pass for it.
    EXPECT_EQ(text::parse_integer(GetParam().text), GetParam().value);
}

// The wrap in numbers: $FFFFFFFF is 4294967295, less 2^32 gives -1, and a minus sign before it
// gives 1. $80000000 is its own negative in 32 bits, so both signs give kMin32. $100000000 needs
// 33 bits and is refused, while leading zeros do not count towards the width. The last row is a
// full-width digit, not the ASCII one.
INSTANTIATE_TEST_SUITE_P(
    Forms, IntegerText,
    testing::Values(
        // Decimal, with its signed 32-bit range.
        IntegerCase{"0", 0}, IntegerCase{"-0", 0}, IntegerCase{"-1", -1}, IntegerCase{"+17", 17},
        IntegerCase{"007", 7}, IntegerCase{"00000000000000000000042", 42},
        IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", kMin32},
        IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
        IntegerCase{"99999999999999999999999", std::nullopt},
        // Hexadecimal spells 32 bits and wraps into the signed range.
        IntegerCase{"$FF", 255}, IntegerCase{"$ff", 255}, IntegerCase{"0x1F", 31},
        IntegerCase{"0X10", 16}, IntegerCase{"-$10", -16}, IntegerCase{"-0x1", -1},
        IntegerCase{"$7FFFFFFF", 2147483647}, IntegerCase{"0x7fffffff", 2147483647},
        IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$80000000", kMin32},
        IntegerCase{"-$80000000", kMin32}, IntegerCase{"-$FFFFFFFF", 1},
        IntegerCase{"$000000000FF", 255}, IntegerCase{"$100000000", std::nullopt},
        IntegerCase{"-$100000000", std::nullopt},
        // Blanks (spaces and tabs) may lead; nothing may follow.
        IntegerCase{" 1", 1}, IntegerCase{"  -5", -5}, IntegerCase{"\t7", 7},
        IntegerCase{" \t$10", 16}, IntegerCase{"1 ", std::nullopt},
        IntegerCase{"1\t", std::nullopt}, IntegerCase{"\n1", std::nullopt},
        IntegerCase{"- 1", std::nullopt}, IntegerCase{"$ 1", std::nullopt},
        IntegerCase{"1 2", std::nullopt},
        // Not integers at all.
        IntegerCase{"", std::nullopt}, IntegerCase{" ", std::nullopt},
        IntegerCase{"-", std::nullopt}, IntegerCase{"+", std::nullopt},
        IntegerCase{"--1", std::nullopt}, IntegerCase{"+-1", std::nullopt},
        IntegerCase{"1-", std::nullopt}, IntegerCase{"x", std::nullopt},
        IntegerCase{"12a", std::nullopt}, IntegerCase{"1.5", std::nullopt},
        IntegerCase{"1e3", std::nullopt}, IntegerCase{"$", std::nullopt},
        IntegerCase{"0x", std::nullopt}, IntegerCase{"-0x", std::nullopt},
        IntegerCase{"$G", std::nullopt}, IntegerCase{"0xg", std::nullopt},
        IntegerCase{"0x-1", std::nullopt}, IntegerCase{"$-1", std::nullopt},
        IntegerCase{"0b1", std::nullopt}, IntegerCase{"１", std::nullopt}));

// A decimal text and what it gives times a register factor, truncated toward zero.
struct DecimalCase {
    // kRefused means that the text does not parse; kTooLarge means that it parses but its product
    // has no value; kProduct means that both steps succeed.
    enum Outcome { kProduct, kTooLarge, kRefused };
    const char* text;
    std::uint32_t factor = 1;
    Outcome outcome = kRefused;
    std::int64_t product = 0;
};

// These helpers fill DecimalCase by position, so the order of its fields matters here.
DecimalCase product(const char* text, std::uint32_t factor, std::int64_t value) {
    return {text, factor, DecimalCase::kProduct, value};
}
DecimalCase too_large(const char* text, std::uint32_t factor) {
    return {text, factor, DecimalCase::kTooLarge};
}
// The defaults of the struct supply the rest: factor 1 and kRefused.
DecimalCase refused(const char* text) {
    return {text};
}

void PrintTo(const DecimalCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" x" << c.factor;
}

// Parsing and multiplying are judged apart. "1e19" must parse, and only its product by 1, which is
// past 9223372036854775807, must be missing; "1e5000" must already fail to parse.
void check_decimal(const DecimalCase& c) {
    const auto number = text::parse_float(c.text);
    if (c.outcome == DecimalCase::kRefused) {
        EXPECT_FALSE(number.has_value());
        return;
    }
    // Leaves the function on failure, before an empty optional is dereferenced below.
    ASSERT_TRUE(number.has_value());
    const auto scaled = number->truncated_times(c.factor);
    if (c.outcome == DecimalCase::kTooLarge) {
        // The streamed part is evaluated only when the check fails, which is when scaled does hold
        // a value.
        EXPECT_FALSE(scaled.has_value()) << *scaled;
    } else {
        EXPECT_EQ(scaled, c.product);
    }
}

// Puts a locale whose decimal point is ',' in place for its lifetime. An installed one is
// taken if there is one; ctest also builds de_DE.UTF-8 into the build tree (LOCPATH).
class CommaLocale {
  public:
    CommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        // Copied at once, because a later setlocale call may overwrite the string that current
        // points to.
        saved_ = current != nullptr ? current : "C";
        // The last two are the Windows names.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "German_Germany.1252", "French_France.1252"}) {
            // An accepted name is not enough: the locale must really use ',' or the test would
            // prove nothing.
            if (std::setlocale(LC_ALL, name) != nullptr &&
                std::string(std::localeconv()->decimal_point) == ",") {
                active_ = true;
                return;
            }
        }
        // A candidate that was accepted but has another decimal point may still be in force here.
        std::setlocale(LC_ALL, saved_.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // To be checked before relying on the object: when false, the locale is the one from before.
    [[nodiscard]] bool active() const { return active_; }

  private:
    std::string saved_;
    bool active_ = false;
};

constexpr const char* kNoCommaLocale =
    "no locale with ',' as its decimal point: none is installed and none was built (run "
    "through ctest, whose set-up builds de_DE.UTF-8 with localedef)";

class DecimalText : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalText, Converts) {
    check_decimal(GetParam());
}

// The C library reads "1.5" as 1 under such a locale; the fields must not.
TEST_P(DecimalText, ConvertsTheSameUnderACommaLocale) {
    // Needs a name: a temporary would put the old locale back at the end of this statement.
    const CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << kNoCommaLocale;
    check_decimal(GetParam());
}

// Some rows worked through: 1.15 * 100 in double is 114.99999999999999, which would truncate to
// 114. 0.000030517578125 is 2^-15, so times 32768 it is exactly 1, and a last digit lower gives 0.
// 131071.99997 * 32768 is 4294967295.01696, just below 2^32. 92233720368547758.07 * 100 is exactly
// kMax64, and .08 is one too many. A tiny number such as 1e-5000 parses and gives 0, whereas a
// huge one is refused. Unlike integers, decimals may also have blanks after them.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecimalText,
    testing::Values(
        // Exact decimal arithmetic: in binary floating point, double or extended, some of
        // these truncate one below.
        product("1.15", 100, 115), product("0.53", 100, 53), product("1.17", 100, 117),
        product("1.05", 100, 105), product("0.29", 100, 29), product("-0.53", 100, -53),
        product("4.35", 100, 435), product("655.35", 100, 65535),
        // Truncated toward zero, never rounded.
        product("1.23", 100, 123), product("2.999", 100, 299), product("-2.999", 100, -299),
        product("-1.5", 100, -150), product("-1.5", 1, -1),
        product("0.99999999999999999999", 100, 99), product("0.000030517578125", 32768, 1),
        product("0.000030517578124", 32768, 0), product("131071.99997", 32768, 4294967295),
        product("-65536", 32768, -2147483648),
        // The forms the platform accepts.
        product("1e2", 1, 100), product("1E2", 1, 100), product("1e+2", 1, 100),
        product("150e-2", 100, 150), product("1e1", 10, 100), product(".5", 10, 5),
        product("5.", 10, 50), product("-.5", 10, -5), product("+.5", 10, 5),
        product("00012.5000", 10, 125), product("-0", 100, 0), product("0.0", 100, 0),
        product("1e0000000000000000000000001", 1, 10),
        product("1000000000000000000000000000000e-30", 100, 100),
        product("0.0000000000000000000000000001e28", 1, 1), product("1e-5000", 32768, 0),
        product(" 3.5 ", 100, 350), product("\t3.5\t", 100, 350),
        // The 64-bit edge of the product; past it, numbers the extended range still holds.
        product("9223372036854775807", 1, kMax64), product("92233720368547758.07", 100, kMax64),
        too_large("9223372036854775808", 1), too_large("92233720368547758.08", 100),
        too_large("1e19", 1), too_large("1e4000", 1), too_large("1.1897e4932", 1),
        // Beyond the extended floating range, or not a decimal number.
        refused("1.1898e4932"), refused("1e5000"), refused(""), refused(" "), refused("-"),
        refused("+"), refused("."), refused("-."), refused("e5"), refused(".e1"), refused("1e"),
        refused("1e+"), refused("1e-"), refused("x"), refused("1,5"), refused("1.5."),
        refused("1..5"), refused("1.5x"), refused("1 .5"), refused("- 1.5"), refused("--1"),
        refused("1e5.5"), refused("0x10"), refused("$10"), refused("inf"), refused("nan"),
        refused("1_000"), refused("\n1")));

// Shown texts use '.' whatever the locale, and halves go away from zero.
TEST(FormatFixed, RoundsHalvesAwayFromZeroInEveryLocale) {
    const auto check = [] {
        // 0.0625 is 1/16 and exact in binary, so it is a true half at three places; rounding
        // halves to even would give 0.062.
        EXPECT_EQ(text::format_fixed(0.0625, 3), "0.063");
        EXPECT_EQ(text::format_fixed(-0.0625, 3), "-0.063");
        EXPECT_EQ(text::format_fixed(0.0, 2), "0.00");
        EXPECT_EQ(text::format_fixed(655.35f, 2), "655.35");
        EXPECT_EQ(text::format_fixed(-1.0, 0), "-1");
    };
    // Runs first in the locale in force, so these checks count even when the second round is
    // skipped.
    check();
    const CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << kNoCommaLocale;
    check();
}

TEST(ConversionErrors, QuoteTheTextAsTyped) {
    EXPECT_EQ(text::invalid_integer(""), "'' is not a valid integer value");
    EXPECT_EQ(text::invalid_integer(" 1.5"), "' 1.5' is not a valid integer value");
    EXPECT_EQ(text::invalid_float("x"), "'x' is not a valid floating point value");
    EXPECT_EQ(text::out_of_range("70000"), "'70000' is out of range");
}

}  // namespace

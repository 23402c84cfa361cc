/*
 * Feeds texts to the rules of window fields and checks the register words they yield or the reason
 * they are refused. The tables build rows with takes() and refuses(), and GoogleTest runs one
 * parameterised body on each row: it finds the rule by field name, converts the text and compares
 * the result. Two plain tests then cover message wording, ranges and captions, and the separate
 * check on words held in a file.
 */
#include "device/field_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Words = FieldRule::Words;
using Why = FieldRefusal::Why;

// The test branches on why; when it is set, words is not looked at. Building rows with takes() or
// refuses() keeps the two consistent.
struct Case {
    const char* field;
    const char* text;
    Words words;             // what the field sends; empty when refused
    std::optional<Why> why;  // the refusal
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failing row prints as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.field << " = \"" << c.text << '"';
}

Case takes(const char* field, const char* text, Words words) {
    return {field, text, std::move(words), std::nullopt};
}
Case refuses(const char* field, const char* text, Why why) {
    return {field, text, {}, why};
}

// Every spelling through every kind of field: a value goes out as the words its register's
// type and step allow, or not at all; nothing is cut to its low bits.
class Spellings : public ::testing::TestWithParam<Case> {};

// Asserts guard the accesses that follow them: an empty optional must not be dereferenced, and
// std::get on the wrong alternative would throw.
TEST_P(Spellings, GiveTheWordsTheFieldCanHoldOrARefusal) {
    const Case& c = GetParam();
    const auto rule = FieldRule::of(c.field);
    ASSERT_TRUE(rule);
    const auto result = rule->from_value(c.text);
    if (c.why) {
        ASSERT_TRUE(std::holds_alternative<FieldRefusal>(result));
        EXPECT_EQ(std::get<FieldRefusal>(result).why, *c.why);
    } else {
        // The streamed message is evaluated only on failure, so it does not throw for a row that
        // yielded words.
        ASSERT_TRUE(std::holds_alternative<Words>(result)) << std::get<FieldRefusal>(result).en;
        EXPECT_EQ(std::get<Words>(result), c.words);
    }
}

constexpr auto kUnsigned = "Edit10";  // default speed, unsigned 16
constexpr auto kSigned = "Edit44";    // general register 1, signed 16
constexpr auto kPair = "Edit41";      // total stroke, signed 32-bit pair
constexpr auto kHundredth = "Edit6";  // rated current, unsigned at step 0.01
constexpr auto kTenth = "Edit18";     // reduction ratio, unsigned at step 0.1
constexpr auto kGain = "Edit29";      // speed Kp, unsigned 32-bit pair at step 2^-15
constexpr auto kList = "ComboBox4";   // speed loop mode, two items
constexpr auto kCheck = "CheckBox9";
// Six digits go out two to a word, the first of a pair in the low byte: 1,2 becomes 0x0201, which
// is 513.
constexpr auto kPhase = "Edit37";

// Blanks around a number are dropped, but one between sign and digits makes it NotNumber. So does
// a fraction or an exponent, even 1e2, whose value is whole. A well-formed number of any length is
// OutOfRange instead, and 70000 must not go out as its low 16 bits, 4464.
INSTANTIATE_TEST_SUITE_P(
    Unsigned, Spellings,
    ::testing::Values(
        takes(kUnsigned, "0", {0}), takes(kUnsigned, "65535", {65535}),
        takes(kUnsigned, "+17", {17}), takes(kUnsigned, " 42", {42}), takes(kUnsigned, "42 ", {42}),
        takes(kUnsigned, "\t42\t", {42}), takes(kUnsigned, "-0", {0}),
        takes(kUnsigned, "$FF", {255}), takes(kUnsigned, "0x10", {16}),
        takes(kUnsigned, "0XfF", {255}), takes(kUnsigned, "$FFFF", {65535}),
        refuses(kUnsigned, "-1", Why::OutOfRange), refuses(kUnsigned, " -1", Why::OutOfRange),
        refuses(kUnsigned, "-1 ", Why::OutOfRange), refuses(kUnsigned, "65536", Why::OutOfRange),
        refuses(kUnsigned, "70000", Why::OutOfRange),
        refuses(kUnsigned, "$FFFFFFFF", Why::OutOfRange),
        refuses(kUnsigned, "-$10", Why::OutOfRange),
        refuses(kUnsigned, "99999999999999999999999", Why::OutOfRange),
        refuses(kUnsigned, "", Why::NotNumber), refuses(kUnsigned, " ", Why::NotNumber),
        refuses(kUnsigned, "1.5", Why::NotNumber), refuses(kUnsigned, "1e2", Why::NotNumber),
        refuses(kUnsigned, "- 1", Why::NotNumber), refuses(kUnsigned, "1 2", Why::NotNumber),
        refuses(kUnsigned, "abc", Why::NotNumber), refuses(kUnsigned, "0x", Why::NotNumber)));

// Negative values go out in two's complement: -$10 is -16, sent as 65536 - 16 = 65520. Hexadecimal
// spells a number, not a bit pattern, so $FFFF is 65535 and refused, not -1.
INSTANTIATE_TEST_SUITE_P(
    Signed, Spellings,
    ::testing::Values(takes(kSigned, "-1", {65535}), takes(kSigned, "-32768", {32768}),
                      takes(kSigned, "32767", {32767}), takes(kSigned, "-$10", {65520}),
                      takes(kSigned, "0x7FFF", {32767}), refuses(kSigned, "40000", Why::OutOfRange),
                      refuses(kSigned, "+40000", Why::OutOfRange),
                      refuses(kSigned, "0x9C40", Why::OutOfRange),
                      refuses(kSigned, "$FFFF", Why::OutOfRange),
                      refuses(kSigned, "-32769", Why::OutOfRange)));

// High word first: 100000 is 1 * 65536 + 34464, and -1000 is 0xFFFFFC18, giving 65535 and 64536.
// $FFFFFFFF is refused although its bits would fit the pair.
INSTANTIATE_TEST_SUITE_P(Pair, Spellings,
                         ::testing::Values(takes(kPair, "100000", {1, 34464}),
                                           takes(kPair, "-1000", {65535, 64536}),
                                           takes(kPair, "-2", {65535, 65534}),
                                           takes(kPair, "2147483647", {32767, 65535}),
                                           takes(kPair, "-2147483648", {32768, 0}),
                                           takes(kPair, "$7FFFFFFF", {32767, 65535}),
                                           refuses(kPair, "2147483648", Why::OutOfRange),
                                           refuses(kPair, "$FFFFFFFF", Why::OutOfRange),
                                           refuses(kPair, "1.5", Why::NotNumber)));

// At the top the cut to the step counts first: 655.359 gives 65535, while 655.36 gives 65536 and
// is refused. Below zero it does not: -0.001 would be cut to 0, yet is refused. An exponent is
// read here, so 1e1 at step 0.1 is 100, but hexadecimal is not.
INSTANTIATE_TEST_SUITE_P(
    Scaled, Spellings,
    ::testing::Values(
        takes(kHundredth, "1.23", {123}),
        takes(kHundredth, "2.999", {299}),  // truncated, not rounded
        // Decimal, not binary: a binary 0.53 times 100 truncates to 52.
        takes(kHundredth, "0.53", {53}), takes(kHundredth, " 3.5 ", {350}),
        takes(kHundredth, ".5", {50}), takes(kHundredth, "5.", {500}),
        takes(kHundredth, "655.35", {65535}), takes(kHundredth, "655.359", {65535}),
        takes(kHundredth, "-0", {0}), takes(kTenth, "1e1", {100}), takes(kTenth, "3.5", {35}),
        takes(kTenth, "6553.5", {65535}), refuses(kHundredth, "-1", Why::OutOfRange),
        refuses(kHundredth, " -1", Why::OutOfRange), refuses(kHundredth, "-0.001", Why::OutOfRange),
        refuses(kHundredth, "-1.5", Why::OutOfRange),
        refuses(kHundredth, "655.36", Why::OutOfRange),
        refuses(kHundredth, "1e30", Why::OutOfRange), refuses(kTenth, "6553.6", Why::OutOfRange),
        refuses(kHundredth, "x", Why::NotNumber), refuses(kHundredth, "", Why::NotNumber),
        refuses(kHundredth, "1,5", Why::NotNumber), refuses(kHundredth, "$10", Why::NotNumber)));

// 2.5 * 32768 = 81920, which is 1 * 65536 + 16384; 0.0001 gives 3.2768, cut to 3. 131071.99997 is
// cut to the largest pair, whereas 131072 would need a 33rd bit.
INSTANTIATE_TEST_SUITE_P(Gain, Spellings,
                         ::testing::Values(takes(kGain, "1", {0, 32768}),
                                           takes(kGain, "2.5", {1, 16384}),
                                           takes(kGain, "0.0001", {0, 3}),
                                           takes(kGain, "131071", {65535, 32768}),
                                           takes(kGain, "131071.99997", {65535, 65535}),
                                           refuses(kGain, "131072", Why::OutOfRange),
                                           refuses(kGain, "-1", Why::OutOfRange),
                                           refuses(kGain, "-65536.1", Why::OutOfRange)));

// A number that is no item is NotItem, a text that is no number NotNumber. Phase digits need a
// separator, be it a letter or a full-width comma, so 123456 is refused. 串 is 0x4E32; less 0x30 it
// is 0x4E02, whose low byte 2 would complete a valid order. İ is 0x0130 and would become 0 in the
// same way.
INSTANTIATE_TEST_SUITE_P(
    ListCheckPhase, Spellings,
    ::testing::Values(takes(kList, "1", {1}), takes(kList, "0x1", {1}), takes(kList, " 0 ", {0}),
                      refuses(kList, "2", Why::NotItem), refuses(kList, "-1", Why::NotItem),
                      refuses(kList, "65535", Why::NotItem), refuses(kList, "one", Why::NotNumber),
                      takes(kCheck, "1", {1}), takes(kCheck, "0", {0}),
                      refuses(kCheck, "2", Why::NotItem), refuses(kCheck, "yes", Why::NotNumber),
                      takes(kPhase, "1,2,3,4,5,6", {513, 1027, 1541}),
                      takes(kPhase, "0,6,1,5,2,4", {0x0600, 0x0501, 0x0402}),
                      takes(kPhase, "1a2b3c4d5e6", {513, 1027, 1541}),
                      takes(kPhase, "1，2，3，4，5，6", {513, 1027, 1541}),
                      refuses(kPhase, "1,2,3,4,5,5", Why::NotPhaseOrder),
                      refuses(kPhase, "7,1,2,3,4,5", Why::NotPhaseOrder),
                      refuses(kPhase, "123456", Why::NotPhaseOrder),
                      // A character's code less '0' must not wrap into a digit.
                      refuses(kPhase, "串,1,3,4,5,6", Why::NotPhaseOrder),
                      refuses(kPhase, "İ,1,2,3,4,5", Why::NotPhaseOrder)));

// The bool given to box(), range_text() and caption() is true for English and false for Chinese.
TEST(FieldRule, RefusalsNameTheFieldAndItsRangeInBothLanguages) {
    const auto rated = FieldRule::of("Edit6");
    const auto refusal = std::get<FieldRefusal>(rated->from_text("-1"));
    EXPECT_EQ(refusal.zh, "额定电流(A)：“-1”超出取值范围 0.00～655.35");
    EXPECT_EQ(refusal.en, "Rate current(A): -1 is out of range: 0.00 to 655.35");
    EXPECT_EQ(refusal.box(false), (ui::MessageBox{ui::BoxKind::Warning, "警告：", refusal.zh}));
    // A text that is no number keeps the platform's own report.
    EXPECT_EQ(std::get<FieldRefusal>(rated->from_text("x")).box(true),
              ui::error_report("'x' is not a valid floating point value"));

    // The largest raw value, 4294967295 / 32768, is about 131071.99997. It is shown cut to three
    // decimals; rounding would give 131072.000, which the field refuses.
    EXPECT_EQ(FieldRule::of("Edit29")->range_text(true), "0.000 to 131071.999");
    EXPECT_EQ(FieldRule::of("Edit18")->range_text(false), "0.0～6553.5");
    EXPECT_EQ(FieldRule::of("Edit45")->caption(true), "Register2");
    EXPECT_EQ(FieldRule::of("ComboBox11")->range_text(true), "0 to 4");
    EXPECT_FALSE(FieldRule::of("Edit52"));  // the slave address is no register of a page
}

TEST(FieldRule, TheFileKeepsPhaseOrdersOfOneToSixAndAnyWordElse) {
    const auto phase = FieldRule::of("Edit37");
    EXPECT_TRUE(phase->file_can_hold(Words{0x0201, 0x0403, 0x0605}));
    // Typing 0,6,1,5,2,4 yields these same words, so what the field accepts is not always what the
    // file may hold.
    EXPECT_FALSE(phase->file_can_hold(Words{0x0600, 0x0501, 0x0402}));  // a 0
    EXPECT_FALSE(phase->file_can_hold(Words{0x0101, 0x0403, 0x0605}));  // a repeat
    // A board's list may hold a value that no item of this window stands for.
    EXPECT_TRUE(FieldRule::of("ComboBox4")->file_can_hold(Words{7}));
    EXPECT_TRUE(FieldRule::of("CheckBox9")->file_can_hold(Words{2}));
}

}  // namespace

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "device/conversions.h"
#include "device/register_map.h"

namespace {

const RegisterDef& row(std::uint8_t address) {
    const RegisterDef* r = find_register(address);
    EXPECT_NE(r, nullptr) << int(address);
    return *r;
}

TEST(RegisterMap, KeysAreUniqueAndPairsShowAtTheirSecondWord) {
    std::set<std::string_view> keys;
    for (const auto& r : register_map()) {
        for (auto k : {r.key, r.key2}) {
            if (!k.empty()) {
                EXPECT_TRUE(keys.insert(k).second) << k;
            }
        }
    }
    EXPECT_EQ(keys.size(), 19u + 18u + 13u + 24u);
    EXPECT_EQ(register_shown_at(20)->field, "Label35");
    EXPECT_EQ(register_shown_at(29)->field, "Label46");
    EXPECT_EQ(register_shown_at(161)->field, "Edit29");
    EXPECT_EQ(register_shown_at(160), nullptr);
    EXPECT_EQ(register_shown_at(19), nullptr);
    EXPECT_EQ(register_shown_at(3), nullptr);
}

struct DisplayCase {
    std::uint8_t address;
    std::uint16_t high;
    std::uint16_t low;  // second word for pairs
    const char* shown;
};

class DisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, FormatsTheStoredBits) {
    const auto& c = GetParam();
    RegImage image;
    const RegisterDef& r = row(c.address);
    image.set_word(r.address, c.high);
    if (r.is_pair())
        image.set_word(r.address + 1, c.low);
    EXPECT_EQ(format_register(r, image), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, DisplayTest,
    ::testing::Values(DisplayCase{21, 65535, 0, "65535"},   // unsigned
                      DisplayCase{17, 65535, 0, "-1"},      // signed
                      DisplayCase{37, 0xFFFF, 0, "65535"},  // temperature unsigned
                      DisplayCase{19, 65535, 65534, "-2"},  // signed pair
                      DisplayCase{28, 1, 0, "65536"},       // pulse count
                      DisplayCase{160, 1, 0, "2.000"},      // gain
                      DisplayCase{160, 65535, 32768, "131071.000"},
                      DisplayCase{160, 0, 2048, "0.063"},   // half rounds away from zero
                      DisplayCase{64, 12345, 0, "123.45"},  // step 0.01
                      DisplayCase{66, 12345, 0, "1234.5"},  // step 0.1
                      DisplayCase{16, 0xFF9C, 0, "-1.00"}, DisplayCase{31, 0xFFFB, 0, "-0.5"},
                      DisplayCase{2, 350, 0, "3.50"}, DisplayCase{129, 0xFFFF, 0xFFFF, "-1"}));

struct StoreCase {
    std::uint8_t address;
    const char* text;
    std::uint16_t high;
    std::uint16_t low;
};

class StoreTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTest, ConvertsFieldTextIntoRegisters) {
    const auto& c = GetParam();
    RegImage image;
    const RegisterDef& r = row(c.address);
    const auto error = store_text(r, c.text, image);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(image.word(r.address), c.high);
    if (r.is_pair()) {
        EXPECT_EQ(image.word(r.address + 1), c.low);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StoreTest,
    ::testing::Values(StoreCase{67, "-1", 65535, 0}, StoreCase{67, "65535", 65535, 0},
                      StoreCase{67, "-32768", 32768, 0}, StoreCase{67, " 42", 42, 0},
                      StoreCase{67, "$FF", 255, 0}, StoreCase{67, "0x10", 16, 0},
                      StoreCase{64, "-1.5", 65386, 0}, StoreCase{64, "1.23", 123, 0},
                      StoreCase{64, "2.999", 299, 0},  // truncated, not rounded
                      // Decimal, not binary: a binary 0.53 times 100 truncates to 52.
                      StoreCase{64, "0.53", 53, 0}, StoreCase{64, "-0.53", 65483, 0},
                      StoreCase{66, "1e1", 100, 0}, StoreCase{64, " 3.5 ", 350, 0},
                      StoreCase{129, "100000", 1, 34464}, StoreCase{129, "-1000", 65535, 64536},
                      StoreCase{160, "-1", 65535, 32768}, StoreCase{160, "2", 1, 0},
                      StoreCase{160, "131071.99997", 65535, 65535}));

struct ErrorCase {
    std::uint8_t address;
    const char* text;
    const char* message;
};

class StoreErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(StoreErrorTest, RefusesAndLeavesTheImageAlone) {
    const auto& c = GetParam();
    RegImage image;
    image.set_word(64, 7);
    image.set_word(67, 7);
    image.set_word(129, 7);
    image.set_word(160, 7);
    const RegisterDef& r = row(c.address);
    const auto error = store_text(r, c.text, image);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.message);
    EXPECT_EQ(image.word(r.address), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StoreErrorTest,
    ::testing::Values(ErrorCase{67, "", "'' is not a valid integer value"},
                      ErrorCase{67, "1.5", "'1.5' is not a valid integer value"},
                      ErrorCase{67, "70000", "'70000' is out of range"},
                      ErrorCase{67, "-32769", "'-32769' is out of range"},
                      ErrorCase{129, "2147483648", "'2147483648' is not a valid integer value"},
                      ErrorCase{64, "x", "'x' is not a valid floating point value"},
                      ErrorCase{64, "", "'' is not a valid floating point value"},
                      ErrorCase{64, "655.36", "'655.36' is out of range"},
                      ErrorCase{160, "131072", "'131072' is out of range"},
                      ErrorCase{160, "-65536.1", "'-65536.1' is out of range"}));

TEST(Integer16, RangeOfSixteenBitFields) {
    EXPECT_EQ(convert_integer16("-300").value, 65236);
    EXPECT_EQ(convert_integer16("65535").value, 65535);
    EXPECT_FALSE(convert_integer16("65536").value);
    EXPECT_EQ(convert_integer16("65536").error, "'65536' is out of range");
}

}  // namespace

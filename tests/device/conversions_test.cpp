/*
 * Checks the register table and the text made from stored register words. Values held in two
 * registers have the high word first and are shown at the address of the second. The display cases
 * put raw words into an image and compare the formatted text, which covers sign, scale and
 * rounding.
 */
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
        // A row may have a second key; an empty one is skipped, as several rows would otherwise
        // clash on it.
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
    // The first word of a pair is shown nowhere by itself, so 160 and 19 find nothing while 161
    // and 20 do.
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
    // For a single register the low value of the case is ignored.
    if (r.is_pair())
        image.set_word(r.address + 1, c.low);
    EXPECT_EQ(format_register(r, image), c.shown);
}

// A gain is the 32-bit value divided by 32768: words 1 and 0 make 65536 and show 2.000, and 2048
// gives 0.0625, shown as 0.063. Signed registers are read as two's complement before scaling, so
// 0xFFFB is -5 and shows -0.5.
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

}  // namespace

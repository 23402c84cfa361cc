// The blocks' keys and KEY=VALUE: the backup file's names, values as the pages show and take
// them, and what a page write then sends.
#include "cli/blocks.h"
#include "ui/memory_form.h"

#include <gtest/gtest.h>

#include "device/display_steps.h"
#include "device/field_fill.h"
#include "device/parameter_block.h"

namespace {

std::vector<std::string> names(const cli::Block& b) {
    std::vector<std::string> out;
    for (const auto& k : b.keys)
        out.push_back(k.name);
    return out;
}

const cli::FieldKey& key(const cli::Block& b, const std::string& name) {
    for (const auto& k : b.keys) {
        if (k.name == name)
            return k;
    }
    throw std::runtime_error("no key " + name);
}

TEST(Blocks, KeysAreTheBackupFilesWithPairsJoined) {
    ASSERT_EQ(cli::blocks().size(), 5u);
    const cli::Block& motor = *cli::find_block("motor");
    EXPECT_EQ(motor.start, 64);
    EXPECT_EQ(motor.count, 19);
    EXPECT_EQ(names(motor),
              (std::vector<std::string>{
                  "rate_current", "max_load_current", "decelerateion_ratio", "default_speed",
                  "max_speed", "default_inc_acc", "max_inc_acc", "default_dec_acc", "max_dec_acc",
                  "position_error", "position_adj", "polse", "speed_control_style", "phase_1_2",
                  "phase_3_4", "phase_5_6", "study_status", "min_speed", "shut_down_current"}));
    // The file's order: the threshold before the analog range, OUT1 last.
    const auto system = names(*cli::find_block("system"));
    ASSERT_EQ(system.size(), 18u);
    EXPECT_EQ(system[3], "logic_level_shreshold");
    EXPECT_EQ(system.back(), "out1_type");
    const auto pid = names(*cli::find_block("pid"));
    ASSERT_EQ(pid.size(), 12u);
    EXPECT_EQ(pid.front(), "speed_pi_p");
    EXPECT_EQ(pid.back(), "position_pi_d");
    const auto advanced = names(*cli::find_block("advanced"));
    ASSERT_EQ(advanced.size(), 12u);
    EXPECT_EQ(advanced[1], "position_rang");
    const auto general = names(*cli::find_block("general"));
    EXPECT_EQ(general.front(), "register1");
    EXPECT_EQ(general.back(), "register8");
    EXPECT_EQ(cli::find_block("all"), nullptr);
    EXPECT_EQ(cli::find_block("Motor"), nullptr);
}

// A block read from the board fills the form as the window's display steps do; the values
// come back out as the pages show them.
class BlockForm : public ::testing::Test {
  protected:
    void show(const std::vector<std::pair<std::uint8_t, std::uint16_t>>& words) {
        RegImage image;
        for (const auto& [a, w] : words)
            image.set_word(a, w);
        std::string phase;
        for (const auto& [a, w] : words)
            show_register(a, image, form, true, phase);
        // As a read reply: the board holds them, and the fields they cover show the board.
        for (std::size_t i = 0; i < words.size();) {
            std::vector<std::uint16_t> run{words[i].second};
            std::size_t j = i + 1;
            while (j < words.size() && words[j].first == words[j - 1].first + 1)
                run.push_back(words[j++].second);
            state.read_stored(words[i].first, run);
            i = j;
        }
    }
    // The words a page write of the block sends, from the form as it stands.
    std::vector<std::uint16_t> fill(const BlockDef& block) {
        RegImage image;
        for (std::uint8_t address : block.fill_order) {
            const auto error = fill_from_field(*find_register(address), form, state, image);
            EXPECT_FALSE(error) << error->en;
        }
        std::vector<std::uint16_t> words;
        for (std::uint16_t i = 0; i < block.count; ++i)
            words.push_back(image.word(static_cast<std::uint8_t>(block.start + i)));
        return words;
    }

    ui::MemoryForm form;
    PageState state;
};

TEST_F(BlockForm, ValuesShowAsThePagesShowThem) {
    show({{64, 150}, {66, 105}, {74, 1}, {76, 7}, {77, 0x0201}, {78, 0x0403}, {79, 0x0605}});
    const cli::Block& motor = *cli::find_block("motor");
    EXPECT_EQ(shown_value(key(motor, "rate_current"), form), "1.50");
    EXPECT_EQ(shown_value(key(motor, "decelerateion_ratio"), form), "10.5");
    EXPECT_EQ(shown_value(key(motor, "position_adj"), form), "1");
    EXPECT_EQ(shown_value(key(motor, "speed_control_style"), form), "7");
    EXPECT_EQ(shown_value(key(motor, "phase_1_2"), form), "1,2");
    EXPECT_EQ(shown_value(key(motor, "phase_5_6"), form), "5,6");

    show({{160, 0x0001}, {161, 0x8000}, {129, 0xFFFF}, {130, 0xFFFE}});
    EXPECT_EQ(shown_value(key(*cli::find_block("pid"), "speed_pi_p"), form), "3.000");
    EXPECT_EQ(shown_value(key(*cli::find_block("advanced"), "position_rang"), form), "-2");
}

// Only the keys named change; every other field goes back as the words it was read from,
// even where its text stands for many raw values (a gain of 0.010).
TEST_F(BlockForm, EnteredValuesChangeOnlyTheirOwnWords) {
    std::vector<std::pair<std::uint8_t, std::uint16_t>> pid;
    for (std::uint8_t a = 160; a < 184; ++a)
        pid.emplace_back(a, static_cast<std::uint16_t>(a % 2 == 0 ? 0 : 330 + a));
    show(pid);
    const auto before = fill(kPidBlock);
    const cli::Block& block = *cli::find_block("pid");
    ASSERT_FALSE(enter_value(key(block, "d_pi_i"), "0.5", state));
    const auto after = fill(kPidBlock);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i == 8 || i == 9)  // d_pi_i: 168, 169
            continue;
        EXPECT_EQ(after[i], before[i]) << "register " << 160 + i;
    }
    EXPECT_EQ(after[8], 0);
    EXPECT_EQ(after[9], 16384);
}

// A key named on the command line is converted even when its value is spelled as the field
// shows the board's: two boards that started different end with the same words.
TEST_F(BlockForm, ANamedKeyIsConvertedEvenWhenItReadsAsShown) {
    const cli::Block& block = *cli::find_block("pid");
    for (const std::uint16_t raw : {330, 327}) {
        SCOPED_TRACE(raw);
        std::vector<std::pair<std::uint8_t, std::uint16_t>> pid;
        for (std::uint8_t a = 160; a < 184; ++a)
            pid.emplace_back(a, a == 163 ? raw : 0);
        show(pid);
        ASSERT_EQ(form.text("Edit30"), "0.010");
        ASSERT_FALSE(enter_value(key(block, "speed_pi_i"), "0.010", state));
        const auto sent = fill(kPidBlock);
        EXPECT_EQ(sent[162 - 160], 0);
        EXPECT_EQ(sent[163 - 160], 327);
    }
}

TEST_F(BlockForm, EnteredValuesOfEveryKind) {
    // The whole motor block as read: 100 + address where nothing else is said.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> read;
    for (std::uint8_t a = 64; a <= 82; ++a)
        read.emplace_back(a, static_cast<std::uint16_t>(100 + a));
    for (const auto& [a, w] : std::vector<std::pair<std::uint8_t, std::uint16_t>>{
             {64, 150}, {74, 0}, {76, 1}, {77, 0x0201}, {78, 0x0403}, {79, 0x0605}})
        read[a - 64].second = w;
    show(read);
    const auto unchanged = fill(kMotorBlock);
    const cli::Block& motor = *cli::find_block("motor");
    struct Case {
        const char* key;
        const char* value;
        std::vector<std::pair<std::uint8_t, std::uint16_t>> words;  // empty: refused
    };
    const Case cases[] = {
        {"rate_current", "2.5", {{64, 250}}},
        {"rate_current", "0.535", {{64, 53}}},  // truncated, decimal arithmetic
        {"rate_current", "abc", {}},
        {"rate_current", "700", {}},  // 70000 does not fit 16 bits
        {"rate_current", "2,5", {}},
        {"position_adj", "1", {{74, 1}}},
        {"position_adj", "yes", {}},
        {"speed_control_style", "1", {{76, 1}}},
        {"speed_control_style", "0x1", {{76, 1}}},
        {"speed_control_style", "2", {}},  // the list has two items
        {"speed_control_style", "-1", {}},
        {"rate_current", "655.35", {{64, 65535}}},
        {"rate_current", "-1", {}},  // would arrive as 654.36 A
        {"rate_current", "-0.01", {}},
        {"default_speed", "65535", {{67, 65535}}},
        {"default_speed", "-1", {}},
        {"phase_3_4", "4,3", {{78, 0x0304}}},
        {"phase_3_4", "4", {}},
        {"phase_3_4", "12,3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const auto error = enter_value(key(motor, c.key), c.value, state);
        if (c.words.empty()) {
            EXPECT_TRUE(error);
            continue;
        }
        ASSERT_FALSE(error) << *error;
        auto expected = unchanged;
        for (const auto& [address, word] : c.words)
            expected[address - 64] = word;
        EXPECT_EQ(fill(kMotorBlock), expected);
        show(read);
    }
}

// What the checks tell a person, and the types the ranges come from.
TEST(Blocks, RangesByTypeAndListsByTheirLongestItems) {
    const struct {
        const char* block;
        const char* key;
        const char* range;
    } cases[] = {
        {"motor", "rate_current", "0.00 to 655.35"},                 // unsigned, hundredths
        {"motor", "default_speed", "0 to 65535"},                    // unsigned
        {"advanced", "position_rang", "-2147483648 to 2147483647"},  // signed pair
        {"motor", "speed_control_style", "0 to 1"},                  // two items in each language
        {"system", "run_mode", "0 to 5"},                            // the Chinese list is longer
        {"system", "usart_baudrate", "0 to 4"},
        {"motor", "position_adj", "0 or 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(cli::range_text(key(*cli::find_block(c.block), c.key)), c.range);
    }
    const auto items = cli::list_item_texts(key(*cli::find_block("system"), "run_mode"), true);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3], "User program");
    EXPECT_EQ(items[4], "相序学习");  // beyond the English list: the form's text
}

// --raw words go out exactly, a phase key's register beside the board's other two.
TEST_F(BlockForm, RawWordsAreSentAsTheyAre) {
    std::vector<std::pair<std::uint8_t, std::uint16_t>> read;
    for (std::uint8_t a = 64; a <= 82; ++a)
        read.emplace_back(a, static_cast<std::uint16_t>(100 + a));
    read[77 - 64].second = 0x0201;
    read[78 - 64].second = 0x0403;
    read[79 - 64].second = 0x0605;
    show(read);
    const cli::Block& motor = *cli::find_block("motor");
    auto expected = fill(kMotorBlock);
    ASSERT_FALSE(cli::enter_raw(key(motor, "speed_control_style"), "9", state));
    ASSERT_FALSE(cli::enter_raw(key(motor, "phase_3_4"), "0xFFFF", state));
    expected[76 - 64] = 9;
    expected[78 - 64] = 0xFFFF;
    EXPECT_EQ(fill(kMotorBlock), expected);
    EXPECT_TRUE(cli::enter_raw(key(motor, "rate_current"), "65536", state));
    EXPECT_TRUE(cli::enter_raw(key(motor, "rate_current"), "-1", state));
    EXPECT_TRUE(cli::enter_raw(key(motor, "rate_current"), "1.5", state));
}

TEST(Assignments, EachKeyOnceAndOnlyTheBlocksOwn) {
    const cli::Block& motor = *cli::find_block("motor");
    const auto good = cli::parse_assignments(
        motor, std::vector<std::string>{"default_speed=1500", "phase_1_2=2,1", "polse="});
    ASSERT_TRUE(good.error.empty()) << good.error;
    ASSERT_EQ(good.values.size(), 3u);
    EXPECT_EQ(good.values[0].first->name, "default_speed");
    EXPECT_EQ(good.values[0].second, "1500");
    EXPECT_EQ(good.values[1].second, "2,1");
    EXPECT_EQ(good.values[2].second, "");
    // "a=b=c": the value is what follows the first '='.
    EXPECT_EQ(cli::parse_assignments(motor, std::vector<std::string>{"polse=1=2"}).values[0].second,
              "1=2");

    struct Case {
        std::vector<std::string> operands;
        const char* says;
    };
    const Case bad[] = {
        {{"default_speed"}, "is not KEY=VALUE"},
        {{"=5"}, "is not KEY=VALUE"},
        {{"speed_pi_p=1"}, "no key 'speed_pi_p' in block motor"},
        {{"rate_current_h=1"}, "no key"},
        {{"polse=1", "polse=2"}, "given twice"},
    };
    for (const auto& c : bad) {
        const auto r = cli::parse_assignments(motor, c.operands);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.operands[0] << ": " << r.error;
    }
}

}  // namespace

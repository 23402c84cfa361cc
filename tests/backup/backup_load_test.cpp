#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "backup/backup_layout.h"
#include "backup/parameter_backup.h"
#include "device/field_fill.h"
#include "device/parameter_block.h"
#include "device/reg_image.h"
#include "tests/backup/backup_form.h"

namespace {

// A whole backup file: every key of the layout with value 1 (phase keys an order), then the
// overrides; an override of nullopt leaves the key out.
std::string whole_file(const std::map<std::string, std::optional<std::string>>& overrides = {}) {
    const std::map<std::string, std::string> phases = {
        {"phase_1_2", "258"}, {"phase_3_4", "772"}, {"phase_5_6", "1286"}};
    std::string text;
    std::string section;
    for (const auto& key : backup::backup_keys()) {
        if (key.section != section) {
            section = key.section;
            text += "[" + section + "]\n";
        }
        const std::string name(key.name);
        std::optional<std::string> value = key.phase() ? phases.at(name) : "1";
        if (const auto it = overrides.find(name); it != overrides.end())
            value = it->second;
        if (value)
            text += name + "=" + *value + "\n";
    }
    return text;
}

class BackupLoad : public ::testing::Test, protected BackupRig {
  protected:
    // Loads a file of this text into the fields; the refusal's English text when refused.
    std::optional<std::string> load_text(const std::string& text) {
        const auto path = dir.file("load.ini");
        write_file(path, text);
        return load_path(path);
    }
    std::optional<std::string> load_path(const std::string& path) {
        auto read = backup::read_backup(path);
        if (const auto* refused = std::get_if<backup::Refusal>(&read))
            return refused->en;
        auto loaded = backup::load_values(std::get<backup::FileValues>(read), state, form, false);
        if (const auto* refused = std::get_if<backup::Refusal>(&loaded))
            return refused->en;
        return std::nullopt;
    }
    // What a write of the four pages would send now: each page's fill, in its order.
    void fill_as_written(RegImage& image) {
        for (const BlockDef* block : {&kMotorBlock, &kSystemBlock, &kPidBlock, &kAdvancedBlock}) {
            for (const std::uint8_t address : block->fill_order) {
                const auto error = fill_from_field(*find_register(address), form, state, image);
                EXPECT_EQ(error, std::nullopt) << int{address};
            }
        }
    }
};

TEST_F(BackupLoad, ValuesShowAsThePagesShowThem) {
    struct Case {
        std::map<std::string, std::optional<std::string>> keys;
        const char* field;
        const char* shown;
    };
    const Case cases[] = {
        {{{"rate_current", "150"}}, "Edit6", "1.50"},
        {{{"rate_current", "65436"}}, "Edit6", "654.36"},
        // Hexadecimal as the settings file reads it.
        {{{"rate_current", "0x10"}}, "Edit6", "0.16"},
        {{{"rate_current", "0X10"}}, "Edit6", "0.16"},
        {{{"rate_current", "$10"}}, "Edit6", "0.16"},
        {{{"decelerateion_ratio", "35"}}, "Edit18", "3.5"},
        {{{"speed_control_style", "65535"}}, "ComboBox4", "-1"},
        {{{"study_status", "2"}}, "ComboBox8", "-1"},
        {{{"position_adj", "2"}}, "CheckBox9", "1"},
        {{{"phase_1_2", "$0201"}}, "Edit37", "2,1,3,4,5,6"},
        {{{"phase_1_2", "1286"}, {"phase_5_6", "513"}}, "Edit37", "5,6,3,4,2,1"},
        {{{"out1_type", "8"}}, "ComboBox9", "8"},
        {{{"analog_adj_b", "65436"}}, "Edit25", "65436"},
        {{{"speed_pi_p_h", "0"}, {"speed_pi_p_l", "49152"}}, "Edit29", "1.500"},
        {{{"position_pi_d_h", "32767"}, {"position_pi_d_l", "65535"}}, "Edit63", "65536.000"},
        {{{"d_pi_p_h", "65535"}, {"d_pi_p_l", "32768"}}, "Edit31", "131071.000"},
        {{{"position_rang_l", "34464"}, {"position_rang_h", "1"}}, "Edit41", "100000"},
        {{{"position_rang_l", "65535"}, {"position_rang_h", "65535"}}, "Edit41", "-1"},
        {{{"ignore_change_single_rate", "125"}}, "Edit43", "12.5"},
    };
    for (const auto& c : cases) {
        const auto text = whole_file(c.keys);
        ASSERT_EQ(load_text(text), std::nullopt) << text;
        EXPECT_EQ(field_state(form, c.field), c.shown) << text;
    }
    // Names compare without case, values are trimmed, CR LF lines are lines.
    std::string text = whole_file({{"rate_current", std::nullopt}});
    text.replace(text.find("[MOTOR_PARA]"), 12, "[motor_para]\r\n  RATE_CURRENT =  150  \r");
    ASSERT_EQ(load_text(text), std::nullopt);
    EXPECT_EQ(field_state(form, "Edit6"), "1.50");
    // An editor's byte-order mark in front of the first section.
    ASSERT_EQ(load_text("\xEF\xBB\xBF" + whole_file({{"max_speed", "1234"}})), std::nullopt);
    EXPECT_EQ(field_state(form, "Edit12"), "1234");
}

// A save over a file that begins with an editor's byte-order mark updates the file's own
// sections, so that loading it again gives what was saved, not the file's older values.
TEST_F(BackupLoad, AFileWithAByteOrderMarkSavedOverLoadsTheSavedValues) {
    const auto path = dir.file("marked.ini");
    write_file(path, "\xEF\xBB\xBF" + whole_file());
    set_fixed_fields();
    ASSERT_EQ(backup::save_backup(path, form, state, false), std::nullopt);
    const auto text = read_file(path);
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF[MOTOR_PARA]\nrate_current=150\n")) << text;
    for (const auto section : backup::backup_sections()) {
        const std::string header = "[" + std::string(section) + "]";
        EXPECT_EQ(text.find(header), text.rfind(header)) << header;
    }

    set_field(form, "Edit6", "9");
    set_field(form, "Edit53", "9");
    ASSERT_EQ(load_path(path), std::nullopt);
    EXPECT_EQ(field_state(form, "Edit6"), "1.50");
    EXPECT_EQ(field_state(form, "Edit53"), "7");
}

// A file that is not whole is refused with its first missing or bad key, and changes neither
// a field nor what the pages would write.
TEST_F(BackupLoad, AFileThatIsNotWholeIsRefusedAndChangesNothing) {
    set_fixed_fields();
    state.edited("Edit6", form);
    form.clear_updates();
    const std::string whole = whole_file();
    const auto folder = dir.file("folder.ini");
    std::filesystem::create_directory(folder);
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {whole.substr(0, 300), "Missing key [MOTOR_PARA] shut_down_current"},
        {"", "Missing key [MOTOR_PARA] rate_current"},
        {"[OTHER]\nrate_current=150\n", "Missing key [MOTOR_PARA] rate_current"},
        {"; [MOTOR_PARA]\n" + whole.substr(whole.find('\n') + 1),
         "Missing key [MOTOR_PARA] rate_current"},
        {std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "Missing key [MOTOR_PARA] rate_current"},
        {whole_file({{"rate_current", "2.5"}}),
         "[MOTOR_PARA] rate_current is not an integer: \"2.5\""},
        {whole_file({{"max_speed", ""}}), "[MOTOR_PARA] max_speed is not an integer: \"\""},
        {whole_file({{"speed_pi_i_l", std::nullopt}}), "Missing key [PID_PARA] speed_pi_i_l"},
        {whole_file({{"device_add", "abc"}}),
         "[SYSTERM_PARA] device_add is not an integer: \"abc\""},
        // Two of the three phase keys: the third is missing.
        {whole_file({{"phase_3_4", std::nullopt}}), "Missing key [MOTOR_PARA] phase_3_4"},
        // A key given twice, however its name is written: the first would win unseen.
        {[&] {
             std::string text = whole;
             text.replace(text.find("rate_current=1\n"), 15, "rate_current=1\nMax_Speed = 9\n");
             return text;
         }(),
         "Key [MOTOR_PARA] max_speed is given twice: lines 3 and 7"},
        {whole + "[motor_para]\nRATE_CURRENT=5\n",
         "Key [MOTOR_PARA] rate_current is given twice: lines 2 and 80"},
        // A value is a register word, never cut to its low 16 bits.
        {whole_file({{"rate_current", "-1"}}),
         "[MOTOR_PARA] rate_current is out of range: -1 (0 to 65535)"},
        {whole_file({{"rate_current", "65536"}}),
         "[MOTOR_PARA] rate_current is out of range: 65536 (0 to 65535)"},
        {whole_file({{"max_speed", "$FFFFFFFF"}}),
         "[MOTOR_PARA] max_speed is out of range: $FFFFFFFF (0 to 65535)"},
        {whole_file({{"position_adj", "65536"}}),
         "[MOTOR_PARA] position_adj is out of range: 65536 (0 to 65535)"},
        // A mark that is not at the very start is part of the section's name.
        {"\n\xEF\xBB\xBF" + whole, "Missing key [MOTOR_PARA] rate_current"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load_text(c.text), c.why) << c.text;
    EXPECT_EQ(load_path(dir.file("missing.ini")),
              "Cannot read " + dir.file("missing.ini") + ": no such file or folder");
    EXPECT_EQ(load_path(folder), "Cannot read " + folder + ": it is a folder");

    EXPECT_TRUE(form.updates().empty());
    for (const auto& f : kFixedFields)
        EXPECT_EQ(field_state(form, f.field), f.state) << f.field;
    EXPECT_EQ(state.origin("Edit6"), FieldOrigin::Edited);
    EXPECT_EQ(state.origin("Edit29"), FieldOrigin::Board);
    for (int page : {1, 2, 3, 4})
        EXPECT_EQ(state.page_changed(page), page == 1) << page;
}

// Phase keys whose six digits are no order the save keeps (each 1..6, no two equal) refuse the
// file as a whole; a partial file's phase keys are held to it together with the board's.
TEST_F(BackupLoad, PhaseKeysThatAreNoOrderRefuseTheFileAndChangeNothing) {
    set_fixed_fields();
    form.clear_updates();
    const std::string all = "[MOTOR_PARA] phase_1_2, phase_3_4, phase_5_6 give the phase order ";
    const std::string why = ", which is not six different digits 1 to 6";
    struct Case {
        std::map<std::string, std::optional<std::string>> keys;
        std::string says;
    };
    const Case cases[] = {
        {{{"phase_1_2", "257"}}, all + "1,1,3,4,5,6" + why},
        {{{"phase_3_4", "0x0201"}}, all + "1,2,2,1,5,6" + why},
        {{{"phase_5_6", "$0607"}}, all + "1,2,3,4,6,7" + why},
        {{{"phase_1_2", "$0C22"}}, all + "12,34,3,4,5,6" + why},
        // 0 is a digit of the page's orders, not of the file's.
        {{{"phase_1_2", "0x0002"}}, all + "0,2,3,4,5,6" + why},
        {{{"phase_1_2", "0"}, {"phase_3_4", "0"}, {"phase_5_6", "0"}}, all + "0,0,0,0,0,0" + why},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load_text(whole_file(c.keys)), c.says);

    const auto path = dir.file("recipe.ini");
    write_file(path, "[MOTOR_PARA]\nphase_1_2=257\nphase_3_4=772\nphase_5_6=1286\n");
    const auto partial = backup::read_backup(path, true);
    ASSERT_TRUE(std::holds_alternative<backup::Refusal>(partial));
    EXPECT_EQ(std::get<backup::Refusal>(partial).zh,
              "[MOTOR_PARA] phase_1_2、phase_3_4、phase_5_6 给出的相序 1,1,3,4,5,6 "
              "不是六个互不相同的 1 到 6 的数字");

    // One key of a partial file beside the board's two: 1,2 / 1,5 / 5,6.
    std::vector<std::uint16_t> motor(19, 0);
    motor[77 - 64] = 0x0201;
    motor[78 - 64] = 0x0403;
    motor[79 - 64] = 0x0605;
    state.read_stored(64, motor);
    form.clear_updates();
    write_file(path, "[MOTOR_PARA]\nmax_speed=2500\nphase_3_4=0x0105\n");
    auto read = backup::read_backup(path, true);
    ASSERT_TRUE(std::holds_alternative<backup::FileValues>(read));
    const auto loaded = backup::load_values(std::get<backup::FileValues>(read), state, form, true);
    ASSERT_TRUE(std::holds_alternative<backup::Refusal>(loaded));
    EXPECT_EQ(std::get<backup::Refusal>(loaded).en,
              "[MOTOR_PARA] phase_3_4 with the board's phase_1_2, phase_5_6 give the phase order "
              "1,2,1,5,5,6" +
                  why);
    EXPECT_EQ(std::get<backup::Refusal>(loaded).zh,
              "[MOTOR_PARA] phase_3_4 与设备上的 phase_1_2、phase_5_6 给出的相序 1,2,1,5,5,6 "
              "不是六个互不相同的 1 到 6 的数字");

    EXPECT_TRUE(form.updates().empty());
    for (const char* field : {"Edit37", "Edit12"})
        EXPECT_EQ(state.origin(field), FieldOrigin::Board) << field;
    EXPECT_EQ(field_state(form, "Edit37"), "1,2,3,4,5,6");
}

// A file without the three phase keys leaves the phase order as the board holds it: never
// 0,0 / 0,0 / 0,0.
TEST_F(BackupLoad, AFileWithoutPhaseKeysLeavesThePhaseOrderAsTheBoardHoldsIt) {
    const std::vector<std::uint16_t> board = {0x0201, 0x0403, 0x0605};
    std::vector<std::uint16_t> motor(19, 0);
    std::copy(board.begin(), board.end(), motor.begin() + (77 - 64));
    state.read_stored(64, motor);
    ASSERT_EQ(load_text(whole_file({{"phase_1_2", std::nullopt},
                                    {"phase_3_4", std::nullopt},
                                    {"phase_5_6", std::nullopt}})),
              std::nullopt);
    EXPECT_EQ(state.origin("Edit37"), FieldOrigin::Board);
    EXPECT_EQ(state.origin("Edit6"), FieldOrigin::Loaded);
    RegImage sent;
    fill_as_written(sent);
    EXPECT_EQ((std::vector<std::uint16_t>{sent.word(77), sent.word(78), sent.word(79)}), board);
    EXPECT_EQ(sent.word(64), 1);
}

// Whatever the file holds, the pages written after a load send exactly its values: a gain's
// text stands for some 33 raw values, a list without a selection for any value past its
// items. Saving again gives the same file.
TEST_F(BackupLoad, PagesWrittenAfterALoadSendTheFileValues) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        std::string section;
        std::array<std::uint16_t, RegImage::kSize> expected{};
        std::array<std::uint8_t, 6> digits{1, 2, 3, 4, 5, 6};
        for (const auto& key : backup::backup_keys()) {
            if (key.section != section) {
                section = key.section;
                text += "[" + section + "]\n";
            }
            auto value = static_cast<std::uint16_t>(round % 2 ? random() : random() % 8);
            if (key.phase()) {
                // Two digits of an order of 1 to 6, drawn anew each round.
                const std::size_t pair = key.address - 77u;
                if (pair == 0)
                    std::shuffle(digits.begin(), digits.end(), random);
                value = static_cast<std::uint16_t>(digits[2 * pair] << 8 | digits[2 * pair + 1]);
            }
            expected[key.address] =
                key.phase() ? static_cast<std::uint16_t>(value << 8 | value >> 8) : value;
            text += std::string(key.name) + "=" + std::to_string(value) + "\n";
        }
        ASSERT_EQ(load_text(text), std::nullopt);
        RegImage sent;
        fill_as_written(sent);
        for (const auto& key : backup::backup_keys())
            ASSERT_EQ(sent.word(key.address), expected[key.address]) << round << " " << key.name;
    }

    // With an order of 1 to 6 nothing is left out, so the save gives the file back.
    const auto resaved = dir.file("resaved.ini");
    std::string file = read_file(dir.file("load.ini"));
    auto swap = [](int first, int second) { return std::to_string(first * 256 + second); };
    for (const auto& [key, value] :
         {std::pair{"phase_1_2=", swap(3, 1)}, std::pair{"phase_3_4=", swap(6, 2)},
          std::pair{"phase_5_6=", swap(5, 4)}}) {
        const auto at = file.find(key) + std::string(key).size();
        file.replace(at, file.find('\n', at) - at, value);
    }
    ASSERT_EQ(load_text(file), std::nullopt);
    EXPECT_EQ(field_state(form, "Edit37"), "3,1,6,2,5,4");
    ASSERT_EQ(backup::save_backup(resaved, form, state, false), std::nullopt);
    EXPECT_EQ(read_file(resaved), file);
}

// A partial file (a recipe of a few settings) loads only its keys; a phase key takes the two
// other phase words from the board, and is refused while the board is not known.
TEST_F(BackupLoad, APartialFileLoadsItsKeysAndTakesTheRestFromTheBoard) {
    const auto path = dir.file("recipe.ini");
    write_file(path, "[MOTOR_PARA]\nmax_speed=2500\nphase_3_4=1027\n");
    auto read = backup::read_backup(path, true);
    ASSERT_TRUE(std::holds_alternative<backup::FileValues>(read));
    const auto& values = std::get<backup::FileValues>(read);
    EXPECT_EQ(values.keys, (std::vector<std::string_view>{"max_speed", "phase_3_4"}));
    EXPECT_TRUE(
        std::holds_alternative<backup::Refusal>(backup::load_values(values, state, form, false)));
    EXPECT_EQ(state.origin("Edit12"), FieldOrigin::Board);

    std::vector<std::uint16_t> motor(19, 7);
    motor[77 - 64] = 0x0201;
    motor[78 - 64] = 0x0403;
    motor[79 - 64] = 0x0605;
    state.read_stored(64, motor);
    ASSERT_TRUE(std::holds_alternative<std::vector<const PageField*>>(
        backup::load_values(values, state, form, false)));
    EXPECT_EQ(state.origin("Edit12"), FieldOrigin::Loaded);
    EXPECT_EQ(state.origin("Edit10"), FieldOrigin::Board);
    EXPECT_EQ(field_state(form, "Edit37"), "1,2,4,3,5,6");
    RegImage sent;
    for (const std::uint8_t address : kMotorBlock.fill_order)
        ASSERT_EQ(fill_from_field(*find_register(address), form, state, sent), std::nullopt);
    EXPECT_EQ(sent.word(68), 2500);
    EXPECT_EQ(sent.word(67), 7);
    EXPECT_EQ(sent.word(78), 0x0304);
    EXPECT_EQ(sent.word(79), 0x0605);

    write_file(path, "[MOTOR_PARA]\nmax_speed=fast\n");
    EXPECT_TRUE(std::holds_alternative<backup::Refusal>(backup::read_backup(path, true)));
    write_file(path, "[MOTOR_PARA]\nmax_speed=2500\n; again\nmax_speed = 2600\n");
    const auto twice = backup::read_backup(path, true);
    ASSERT_TRUE(std::holds_alternative<backup::Refusal>(twice));
    EXPECT_EQ(std::get<backup::Refusal>(twice).zh,
              "参数 [MOTOR_PARA] max_speed 出现了两次：第 2 行和第 4 行");
    EXPECT_EQ(std::get<backup::Refusal>(twice).en,
              "Key [MOTOR_PARA] max_speed is given twice: lines 2 and 4");
}

}  // namespace

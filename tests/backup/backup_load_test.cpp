#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "backup/backup_layout.h"
#include "backup/parameter_backup.h"
#include "device/field_fill.h"
#include "device/parameter_block.h"
#include "device/reg_image.h"
#include "tests/backup/backup_form.h"

using backup::load_backup;

namespace {

class BackupLoad : public ::testing::Test, protected BackupRig {
  protected:
    // Loads a file of this text; false when it was refused.
    bool load_text(const std::string& text) {
        const auto path = dir.file("load.ini");
        write_file(path, text);
        return load_backup(path, form, memory, false);
    }
    // What a write of the four pages would send now: each page's fill, in its order.
    void fill_as_written(RegImage& image) {
        for (const BlockDef* block : {&kMotorBlock, &kSystemBlock, &kPidBlock, &kAdvancedBlock}) {
            for (const std::uint8_t address : block->fill_order) {
                const auto error = fill_from_field(*find_register(address), form, memory, image);
                EXPECT_EQ(error, std::nullopt) << int{address};
            }
        }
    }
};

TEST_F(BackupLoad, ValuesShowAsThePagesShowThem) {
    struct Case {
        const char* file;
        const char* field;
        const char* shown;
    };
    const Case cases[] = {
        {"[MOTOR_PARA]\nrate_current=150\n", "Edit6", "1.50"},
        {"[MOTOR_PARA]\nrate_current=65436\n", "Edit6", "654.36"},
        {"[MOTOR_PARA]\nrate_current=-1\n", "Edit6", "655.35"},
        // Anything that is not an integer, or nothing, reads as 0; hexadecimal as the
        // settings file reads it; then the low 16 bits.
        {"[MOTOR_PARA]\nrate_current=abc\n", "Edit6", "0.00"},
        {"[MOTOR_PARA]\nrate_current=\n", "Edit6", "0.00"},
        {"[MOTOR_PARA]\nmax_speed=1\n", "Edit6", "0.00"},
        {"[MOTOR_PARA]\nrate_current=0x10\n", "Edit6", "0.16"},
        {"[MOTOR_PARA]\nrate_current=0X10\n", "Edit6", "0.16"},
        {"[MOTOR_PARA]\nrate_current=$10\n", "Edit6", "0.16"},
        {"[MOTOR_PARA]\nrate_current=65536\n", "Edit6", "0.00"},
        {"[MOTOR_PARA]\ndefault_speed=70000\n", "Edit10", "4464"},
        {"[motor_para]\r\n  RATE_CURRENT =  150  \r\n", "Edit6", "1.50"},
        {"[MOTOR_PARA]\ndecelerateion_ratio=35\n", "Edit18", "3.5"},
        {"[MOTOR_PARA]\nshut_down_current=100\n", "Edit9", "1.00"},
        {"[MOTOR_PARA]\nspeed_control_style=1\n", "ComboBox4", "1"},
        {"[MOTOR_PARA]\nspeed_control_style=65535\n", "ComboBox4", "-1"},
        {"[MOTOR_PARA]\nstudy_status=2\n", "ComboBox8", "-1"},
        {"[MOTOR_PARA]\nposition_adj=2\n", "CheckBox9", "1"},
        {"[MOTOR_PARA]\nposition_adj=65536\n", "CheckBox9", "0"},
        {"[MOTOR_PARA]\nphase_1_2=258\nphase_3_4=772\nphase_5_6=1286\n", "Edit37", "1,2,3,4,5,6"},
        {"[MOTOR_PARA]\nphase_1_2=258\nphase_5_6=1286\n", "Edit37", "1,2,0,0,5,6"},
        {"[MOTOR_PARA]\nphase_1_2=$0C22\n", "Edit37", "12,34,0,0,0,0"},
        {"[SYSTERM_PARA]\nout1_type=8\n", "ComboBox9", "8"},
        {"[SYSTERM_PARA]\nlogic_level_shreshold=1650\n", "Edit21", "1650"},
        {"[SYSTERM_PARA]\nanalog_adj_b=65436\n", "Edit25", "65436"},
        {"[PID_PARA]\nspeed_pi_p_h=0\nspeed_pi_p_l=49152\n", "Edit29", "1.500"},
        {"[PID_PARA]\nposition_pi_d_h=32767\nposition_pi_d_l=65535\n", "Edit63", "65536.000"},
        {"[PID_PARA]\nd_pi_p_h=65535\nd_pi_p_l=32768\n", "Edit31", "131071.000"},
        {"[SENIOR_SET_PARA]\nposition_rang_l=34464\nposition_rang_h=1\n", "Edit41", "100000"},
        {"[SENIOR_SET_PARA]\nposition_rang_l=65535\nposition_rang_h=65535\n", "Edit41", "-1"},
        {"[SENIOR_SET_PARA]\nignore_change_single_rate=125\n", "Edit43", "12.5"},
        {"[SENIOR_SET_PARA]\nphase_lock_current=2500\n", "Edit64", "2500"},
        // A key is read from its own section only.
        {"[SYSTERM_PARA]\nrate_current=150\n", "Edit6", "0.00"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load_text(c.file)) << c.file;
        EXPECT_EQ(field_state(form, c.field), c.shown) << c.file;
    }
}

TEST_F(BackupLoad, OneSectionSetsEveryFieldOfTheFourPages) {
    set_fixed_fields();
    ASSERT_TRUE(load_text("[PID_PARA]\nspeed_pi_p_l=32768\n"));
    for (const auto& f : kFixedFields) {
        const std::string field = f.field;
        const std::string expected = field == "Edit29"   ? "1.000"
                                     : field == "Edit37" ? "0,0,0,0,0,0"
                                     : field.starts_with("Combo") || field.starts_with("Check")
                                         ? "0"
                                         : "";
        if (!expected.empty()) {
            EXPECT_EQ(field_state(form, field), expected) << field;
        } else {
            EXPECT_TRUE(field_state(form, field).find_first_not_of("0.") == std::string::npos)
                << field << " shows " << field_state(form, field);
        }
    }
}

TEST_F(BackupLoad, FileThatIsNoBackupChangesNothing) {
    set_fixed_fields();
    memory.remember("Edit6", "1.5", {150});
    form.clear_updates();
    const auto folder = dir.file("folder.ini");
    std::filesystem::create_directory(folder);
    const std::string texts[] = {
        "",
        "rate_current=150\n",
        "[OTHER]\nrate_current=150\n",
        "; [MOTOR_PARA]\nrate_current=150\n",
        std::string("\x7F"
                    "ELF\x02\x01\x01\0\0\0",
                    10),
    };
    for (const auto& text : texts)
        EXPECT_FALSE(load_text(text)) << text;
    EXPECT_FALSE(load_backup(dir.file("missing.ini"), form, memory, false));
    EXPECT_FALSE(load_backup(folder, form, memory, false));

    EXPECT_TRUE(form.updates().empty());
    for (const auto& f : kFixedFields)
        EXPECT_EQ(field_state(form, f.field), f.state) << f.field;
    const auto shown = memory.shown("Edit6");
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->state, "1.5");
    EXPECT_EQ(memory.shown("Edit29"), std::nullopt);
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
        for (const auto& key : backup::backup_keys()) {
            if (key.section != section) {
                section = key.section;
                text += "[" + section + "]\n";
            }
            auto value = static_cast<std::uint16_t>(round % 2 ? random() : random() % 8);
            if (key.phase()) {
                // Any two bytes: the words go back as loaded, also when they are no order.
                value = static_cast<std::uint16_t>(random());
            }
            expected[key.address] =
                key.phase() ? static_cast<std::uint16_t>(value << 8 | value >> 8) : value;
            text += std::string(key.name) + "=" + std::to_string(value) + "\n";
        }
        ASSERT_TRUE(load_text(text));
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
    ASSERT_TRUE(load_text(file));
    EXPECT_EQ(field_state(form, "Edit37"), "3,1,6,2,5,4");
    ASSERT_EQ(backup::save_backup(resaved, form, memory), std::nullopt);
    EXPECT_EQ(read_file(resaved), file);
}

}  // namespace

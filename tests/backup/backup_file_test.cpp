/*
 * Checks what save_backup writes, byte for byte on a new file and line by line on one that already
 * exists. The fixture fills the form with fixed values; a test then changes single fields, saves,
 * and compares the file's text or the returned error. Two rules run through the tests: a field
 * that does not convert stops the save with the file untouched, and a save into an existing file
 * updates its keys in place and keeps the rest. Tests that save repeatedly therefore have to reset
 * both the fields and the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup/parameter_backup.h"
#include "tests/backup/backup_form.h"

using backup::save_backup;

namespace {

// The file that kFixedFields give, byte for byte.
constexpr const char* kFixedFile =
    "[MOTOR_PARA]\n"
    "rate_current=150\n"
    "max_load_current=225\n"
    "decelerateion_ratio=35\n"
    "default_speed=3000\n"
    "max_speed=4000\n"
    "default_inc_acc=100\n"
    "max_inc_acc=200\n"
    "default_dec_acc=300\n"
    "max_dec_acc=400\n"
    "position_error=10\n"
    "position_adj=1\n"
    "polse=4\n"
    "speed_control_style=1\n"
    "phase_1_2=258\n"
    "phase_3_4=772\n"
    "phase_5_6=1286\n"
    "study_status=0\n"
    "min_speed=65535\n"
    "shut_down_current=65436\n"
    "[SYSTERM_PARA]\n"
    "limited_polarity=65535\n"
    "digital_single_polarity=3\n"
    "pulse_single_rate=53\n"
    "logic_level_shreshold=1650\n"
    "analog_single_min=100\n"
    "analog_single_max=3300\n"
    "analog_adj_k=105\n"
    "analog_adj_b=65436\n"
    "voltage_detect_dead_zone=50\n"
    "usart_baudrate=4\n"
    "usart_check=2\n"
    "comm_stop_time=5\n"
    "blcok_stop_time=500\n"
    "run_mode=2\n"
    "control_style=12\n"
    "logic_type=1\n"
    "device_add=7\n"
    "out1_type=8\n"
    "[PID_PARA]\n"
    "speed_pi_p_h=0\n"
    "speed_pi_p_l=49152\n"
    "speed_pi_i_h=1\n"
    "speed_pi_i_l=16384\n"
    "speed_pi_d_h=0\n"
    "speed_pi_d_l=3\n"
    "d_pi_p_h=65535\n"
    "d_pi_p_l=32768\n"
    "d_pi_i_h=0\n"
    "d_pi_i_l=32768\n"
    "d_pi_d_h=0\n"
    "d_pi_d_l=0\n"
    "torque_pi_p_h=32767\n"
    "torque_pi_p_l=65535\n"
    "torque_pi_i_h=5\n"
    "torque_pi_i_l=0\n"
    "torque_pi_d_h=0\n"
    "torque_pi_d_l=16384\n"
    "position_pi_p_h=50\n"
    "position_pi_p_l=0\n"
    "position_pi_i_h=0\n"
    "position_pi_i_l=8192\n"
    "position_pi_d_h=1\n"
    "position_pi_d_l=32768\n"
    "[SENIOR_SET_PARA]\n"
    "position_reset_type=6\n"
    "position_rang_l=34464\n"
    "position_rang_h=1\n"
    "position_reset_speed=60\n"
    "reset_torque=800\n"
    "ignore_change_single_rate=125\n"
    "limited_reset_en=1\n"
    "position_recall=0\n"
    "pre_value_f=1000\n"
    "pre_value_r=2000\n"
    "foc_drive=1\n"
    "out_set_torque=1500\n"
    "phase_lock_current=2500\n";

// The value of key in the file's text, or "" when the key is not there.
std::string value_in(const std::string& text, const std::string& key) {
    const std::string start = key + "=";
    // The key must start a line. A plain search for d_pi_p_h would stop inside speed_pi_p_h, which
    // ends in the same letters.
    std::size_t at = text.starts_with(start) ? 0 : text.find("\n" + start);
    if (at == std::string::npos)
        return "";
    at = text.find('=', at) + 1;
    // Stops at either line ending, so it reads files with CRLF and with LF. A key with an empty
    // value also gives "", the same as a missing key.
    return text.substr(at, text.find_first_of("\r\n", at) - at);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character, not by the length of the match, so overlapping matches count. Two
    // equal lines in a row share the line break between them when the pattern starts and ends with
    // one, and both must be found.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class BackupSave : public ::testing::Test, protected BackupRig {
  protected:
    BackupSave() { set_fixed_fields(); }
    // What the box of a failed save says, in Chinese.
    std::optional<std::string> save(const std::string& path) {
        // An empty result means the save succeeded.
        const auto box = save_backup(path, form, state, false);
        return box ? std::optional(box->text) : std::nullopt;
    }
    std::string save_new() {
        const auto path = dir.file("new.ini");
        // A save into an existing file keeps keys it does not write, so a leftover file could hide
        // a key that was left out. Removing a file that is not there is no error.
        std::filesystem::remove(path);
        const auto error = save(path);
        // Not an ASSERT, because those return without a value and this function returns a string.
        EXPECT_EQ(error, std::nullopt) << error.value_or("");
        return read_file(path);
    }
};

TEST_F(BackupSave, NewFileHoldsTheFourSectionsInTheirOrder) {
    EXPECT_EQ(save_new(), kFixedFile);
}

TEST_F(BackupSave, FieldsGiveTheValuesAPageWriteSends) {
    struct Case {
        const char* field;
        const char* state;
        std::vector<std::pair<const char*, const char*>> keys;  // "" = key not written
    };
    // Currents are stored in hundredths with the rest cut off: 1.057 gives 105.7, written as 105.
    // "$" marks a hexadecimal number, and -1 wraps to 65535 in sixteen bits. Edit29 is scaled by
    // 32768, so 1.5 becomes 49152, which fits the low word and leaves the high word 0. Edit41 is
    // split the same way: 100000 is 1 × 65536 + 34464. A phase pair is first digit × 256 + second:
    // 6,5 gives 1541.
    const Case cases[] = {
        {"Edit6", "1.5", {{"rate_current", "150"}}},
        {"Edit6", "1.057", {{"rate_current", "105"}}},
        {"Edit10", "$FFFF", {{"default_speed", "65535"}}},
        {"ComboBox4", "-1", {{"speed_control_style", "65535"}}},
        {"CheckBox9", "0", {{"position_adj", "0"}}},
        {"Edit29", "1.5", {{"speed_pi_p_h", "0"}, {"speed_pi_p_l", "49152"}}},
        {"Edit41", "100000", {{"position_rang_l", "34464"}, {"position_rang_h", "1"}}},
        {"Edit41", "-1", {{"position_rang_l", "65535"}, {"position_rang_h", "65535"}}},
        // The file keeps each pair's first digit in the high byte.
        {"Edit37",
         "6,5,4,3,2,1",
         {{"phase_1_2", "1541"}, {"phase_3_4", "1027"}, {"phase_5_6", "513"}}},
        {"Edit37",
         "1;2;3;4;5;6",
         {{"phase_1_2", "258"}, {"phase_3_4", "772"}, {"phase_5_6", "1286"}}},
        {"Edit37",
         "1，2，3，4，5，6",
         {{"phase_1_2", "258"}, {"phase_3_4", "772"}, {"phase_5_6", "1286"}}},
        // An order the page takes but the file does not (0 is a digit of the page's orders
        // only): the phase keys are left out and the save goes on.
        {"Edit37", "0,1,2,3,4,5", {{"phase_1_2", ""}, {"phase_5_6", ""}, {"study_status", "0"}}},
    };
    for (const auto& c : cases) {
        // Undoes the previous case's change, so each case differs from the fixed fields in its one
        // field.
        set_fixed_fields();
        set_field(form, c.field, c.state);
        const auto text = save_new();
        for (const auto& [key, value] : c.keys)
            EXPECT_EQ(value_in(text, key), value) << c.field << " = " << c.state << ", " << key;
    }
}

TEST_F(BackupSave, FieldThatDoesNotConvertLeavesTheFileAsItWas) {
    struct Case {
        std::vector<FieldValue> fields;
        const char* error;
    };
    // The upper limit 655.35 for Edit6 is 65535 hundredths, the most a sixteen-bit register holds.
    // In the last two cases two fields are wrong, and the one whose key comes first in the file is
    // reported: Edit29 belongs to [PID_PARA], which precedes Edit41's [SENIOR_SET_PARA].
    const Case cases[] = {
        // A value its register cannot hold, never cut to its low bits.
        {{{"Edit10", "70000"}}, "默认转速(RPM)：“70000”超出取值范围 0～65535"},
        {{{"Edit6", "-1"}}, "额定电流(A)：“-1”超出取值范围 0.00～655.35"},
        // Phase digits that are no order of the page's.
        {{{"Edit37", "123456"}},
         "电机相序数据：“123456”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6"},
        {{{"Edit37", "1,2,3,4,5,5"}},
         "电机相序数据：“1,2,3,4,5,5”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6"},
        {{{"Edit37", "7,1,2,3,4,5"}},
         "电机相序数据：“7,1,2,3,4,5”不是六个互不相同的 0～6 数字，如 1,2,3,4,5,6"},
        {{{"Edit20", "x"}}, "'x' is not a valid floating point value."},
        {{{"Edit41", "1.5"}}, "'1.5' is not a valid integer value."},
        {{{"Edit63", ""}}, "'' is not a valid floating point value."},
        {{{"Edit64", "abc"}}, "'abc' is not a valid integer value."},
        // The first in the file's order, which is not the page's.
        {{{"Edit22", "b"}, {"Edit21", "a"}}, "'a' is not a valid integer value."},
        {{{"Edit41", "x"}, {"Edit29", "y"}}, "'y' is not a valid floating point value."},
    };
    const auto existing = dir.file("existing.ini");
    const std::string before =
        std::string("; machine 7\r\n") + "[MOTOR_PARA]\r\nrate_current=1\r\n";
    const auto fresh = dir.file("fresh.ini");
    for (const auto& c : cases) {
        set_fixed_fields();
        for (const auto& f : c.fields)
            set_field(form, f.field, f.state);
        // Restored for each case, so that one failure here does not spoil the cases after it.
        write_file(existing, before);
        EXPECT_EQ(save(existing), c.error);
        // The old rate_current=1 must survive even when the bad field comes late in the file's
        // order: no key may be written before all have converted.
        EXPECT_EQ(read_file(existing), before) << c.error;
        EXPECT_EQ(save(fresh), c.error);
        // A failed save must not leave an empty or partial new file behind either.
        EXPECT_FALSE(std::filesystem::exists(fresh)) << c.error;
    }
}

TEST_F(BackupSave, FileThatCannotBeWrittenIsReported) {
    const auto path = dir.file("no such folder/backup.ini");
    EXPECT_EQ(save(path), "Unable to write to " + path + ".");
}

TEST_F(BackupSave, ExistingFileKeepsItsOtherLinesAndOneCopyOfEachKey) {
    const auto path = dir.file("machine.ini");
    // Section and key differ from the program's spelling in case and spacing, and the comment
    // lines and the foreign section must survive.
    write_file(path,
               "; machine 7, commissioned by hand\r\n"
               "[Other]\r\n"
               "x=1\r\n"
               "[motor_para]\r\n"
               "Rate_Current = 1\r\n"
               "note=kept\r\n"
               "# phase checked on site\r\n");
    ASSERT_EQ(save(path), std::nullopt);
    // A later save with phase digits the file does not take keeps the earlier phase keys.
    set_field(form, "Edit6", "2");
    set_field(form, "Edit37", "0,1,2,3,4,5");
    ASSERT_EQ(save(path), std::nullopt);

    const auto text = read_file(path);
    // The existing key is matched without regard to case and keeps its spelling and its spaces
    // around "="; only the value changes, to 200 for the 2 set above. New keys go in right after
    // the section's last key, ahead of the closing comment line.
    EXPECT_TRUE(
        text.starts_with("; machine 7, commissioned by hand\r\n[Other]\r\nx=1\r\n[motor_para]\r\n"
                         "Rate_Current = 200\r\nnote=kept\r\nmax_load_current=225\r\n"))
        << text;
    EXPECT_EQ(occurrences(text, "# phase checked on site\r\n"), 1u);
    // Equal counts mean that no line ends in a bare LF: added lines take the CRLF of the file.
    EXPECT_EQ(occurrences(text, "\n"), occurrences(text, "\r\n"));
    // The lower-case section was reused; a second one would split the motor keys over two places.
    EXPECT_EQ(occurrences(text, "[MOTOR_PARA]"), 0u);
    for (const char* section : {"[SYSTERM_PARA]", "[PID_PARA]", "[SENIOR_SET_PARA]"})
        EXPECT_EQ(occurrences(text, section), 1u) << section;
    // Each of the fixed file's keys once, with its value (phase keys from the first save).
    const std::string fixed = kFixedFile;
    // Walks the text line by line. It ends only because the text closes with a line break: without
    // one, find gives npos, adding 1 wraps to 0 and the loop starts over.
    for (std::size_t at = 0; at < fixed.size(); at = fixed.find('\n', at) + 1) {
        const auto line = fixed.substr(at, fixed.find('\n', at) - at);
        // Sections are checked above, and rate_current now has another value and spelling.
        if (line.starts_with("[") || line.starts_with("rate_current"))
            continue;
        // The line breaks on both sides force a whole-line match. Without the leading one,
        // d_pi_d_h=0 would also be found inside speed_pi_d_h=0 and count twice.
        EXPECT_EQ(occurrences(text, "\n" + line + "\r\n"), 1u) << line;
    }
}

}  // namespace

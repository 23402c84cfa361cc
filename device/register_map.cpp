/*
 * Describes the board's registers in one constant table and answers lookups in it. Each row ties
 * an address, or the first address of a 32-bit pair, to its raw type, scale, backup keys, form
 * control and way of display. The lookups scan the rows from the top and return a pointer into the
 * table, or nullptr for no match; they differ in whether they match a covered address, the address
 * where a row is shown, or a control name. A second table lists the address blocks that pages read
 * and write whole. Both tables are constants, so reading them needs no lock and no setup call.
 */
#include "device/register_map.h"

#include <array>

namespace {

using enum RegType;
using enum Step;
using enum ShowAs;

// clang-format off
constexpr std::array kMap = {
    // device information
    RegisterDef{0,   "", "", Unsigned16, One,       "Label28", Number},
    RegisterDef{1,   "", "", TwoBytes,   One,       "Label29", Version},
    RegisterDef{2,   "", "", Unsigned16, Hundredth, "Label30", Number},
    RegisterDef{3,   "", "", Unsigned16, One,       "",        None},
    RegisterDef{4,   "", "", Unsigned16, One,       "",        None},
    // live status
    RegisterDef{16,  "", "", Signed16,   Hundredth, "Label33",  Number},
    RegisterDef{17,  "", "", Signed16,   One,       "Label34",  Number},
    RegisterDef{18,  "", "", Flag,       One,       "Label37",  Status},
    RegisterDef{19,  "", "", Signed32,   One,       "Label35",  Number},
    RegisterDef{21,  "", "", Unsigned16, One,       "Label38",  Number},
    RegisterDef{22,  "", "", Unsigned16, One,       "Label39",  Number},
    RegisterDef{23,  "", "", Unsigned16, One,       "Label40",  Number},
    RegisterDef{24,  "", "", Flag,       One,       "Label42",  Status},
    RegisterDef{25,  "", "", Flag,       One,       "Label43",  Status},
    RegisterDef{26,  "", "", Unsigned16, Tenth,     "Label44",  Number},
    RegisterDef{27,  "", "", Unsigned16, One,       "Label45",  Number},
    RegisterDef{28,  "", "", Signed32,   One,       "Label46",  Number},
    RegisterDef{30,  "", "", Unsigned16, One,       "Label47",  Status},
    RegisterDef{31,  "", "", Signed16,   Tenth,     "Label140", Number},
    RegisterDef{32,  "", "", Flag,       One,       "Label12",  Status},
    RegisterDef{33,  "", "", Unsigned16, Tenth,     "Label32",  Number},
    RegisterDef{34,  "", "", Unsigned16, One,       "",         None},
    RegisterDef{35,  "", "", Unsigned16, One,       "",         None},
    RegisterDef{36,  "", "", Unsigned16, One,       "Label153", Number},
    RegisterDef{37,  "", "", Unsigned16, One,       "Label155", Number},
    // motor control commands
    RegisterDef{48,  "", "", ItemIndex,  One,       "RadioGroup2", None},
    RegisterDef{49,  "", "", Signed16,   One,       "Edit3",       None},
    RegisterDef{50,  "", "", Unsigned16, One,       "Edit3",       None},
    RegisterDef{51,  "", "", ItemIndex,  One,       "ComboBox3",   None},
    RegisterDef{52,  "", "", Signed32,   One,       "Edit5",       None},
    RegisterDef{54,  "", "", Signed16,   One,       "Edit4",       None},
    RegisterDef{55,  "", "", ItemIndex,  One,       "RadioGroup3", None},
    // motor parameters
    RegisterDef{64,  "rate_current",        "", Unsigned16, Hundredth, "Edit6",     Number},
    RegisterDef{65,  "max_load_current",    "", Unsigned16, Hundredth, "Edit7",     Number},
    RegisterDef{66,  "decelerateion_ratio", "", Unsigned16, Tenth,     "Edit18",    Number},
    RegisterDef{67,  "default_speed",       "", Unsigned16, One,       "Edit10",    Number},
    RegisterDef{68,  "max_speed",           "", Unsigned16, One,       "Edit12",    Number},
    RegisterDef{69,  "default_inc_acc",     "", Unsigned16, One,       "Edit11",    Number},
    RegisterDef{70,  "max_inc_acc",         "", Unsigned16, One,       "Edit13",    Number},
    RegisterDef{71,  "default_dec_acc",     "", Unsigned16, One,       "Edit14",    Number},
    RegisterDef{72,  "max_dec_acc",         "", Unsigned16, One,       "Edit15",    Number},
    RegisterDef{73,  "position_error",      "", Unsigned16, One,       "Edit16",    Number},
    RegisterDef{74,  "position_adj",        "", Flag,       One,       "CheckBox9", Check},
    RegisterDef{75,  "polse",               "", Unsigned16, One,       "Edit17",    Number},
    RegisterDef{76,  "speed_control_style", "", ItemIndex,  One,       "ComboBox4", List},
    RegisterDef{77,  "phase_1_2",           "", TwoBytes,   One,       "Edit37",    Phase},
    RegisterDef{78,  "phase_3_4",           "", TwoBytes,   One,       "Edit37",    Phase},
    RegisterDef{79,  "phase_5_6",           "", TwoBytes,   One,       "Edit37",    Phase},
    RegisterDef{80,  "study_status",        "", ItemIndex,  One,       "ComboBox8", List},
    RegisterDef{81,  "min_speed",           "", Unsigned16, One,       "Edit8",     Number},
    RegisterDef{82,  "shut_down_current",   "", Unsigned16, Hundredth, "Edit9",     Number},
    // system parameters
    RegisterDef{96,  "limited_polarity",         "", ItemIndex,  One,       "ComboBox6",  List},
    RegisterDef{97,  "digital_single_polarity",  "", ItemIndex,  One,       "ComboBox7",  List},
    RegisterDef{98,  "pulse_single_rate",        "", Unsigned16, Hundredth, "Edit20",     Number},
    RegisterDef{99,  "analog_single_min",        "", Unsigned16, One,       "Edit22",     Number},
    RegisterDef{100, "analog_single_max",        "", Unsigned16, One,       "Edit23",     Number},
    RegisterDef{101, "logic_level_shreshold",    "", Unsigned16, One,       "Edit21",     Number},
    RegisterDef{102, "analog_adj_k",             "", Unsigned16, Hundredth, "Edit24",     Number},
    RegisterDef{103, "analog_adj_b",             "", Unsigned16, One,       "Edit25",     Number},
    RegisterDef{104, "voltage_detect_dead_zone", "", Unsigned16, One,       "Edit26",     Number},
    RegisterDef{105, "usart_baudrate",           "", ItemIndex,  One,       "ComboBox11", List},
    RegisterDef{106, "usart_check",              "", ItemIndex,  One,       "ComboBox12", List},
    RegisterDef{107, "comm_stop_time",           "", Unsigned16, One,       "Edit27",     Number},
    RegisterDef{108, "blcok_stop_time",          "", Unsigned16, One,       "Edit28",     Number},
    RegisterDef{109, "out1_type",                "", ItemIndex,  One,       "ComboBox9",  List},
    RegisterDef{110, "run_mode",                 "", ItemIndex,  One,       "ComboBox17", List},
    RegisterDef{111, "control_style",            "", ItemIndex,  One,       "ComboBox18", List},
    RegisterDef{112, "logic_type",               "", ItemIndex,  One,       "ComboBox16", List},
    RegisterDef{113, "device_add",               "", Unsigned16, One,       "Edit53",     Number},
    // advanced parameters
    RegisterDef{128, "position_reset_type",       "",                 ItemIndex,  One,   "ComboBox13", List},
    RegisterDef{129, "position_rang_h",           "position_rang_l",  Signed32,   One,   "Edit41",     Number},
    RegisterDef{131, "position_reset_speed",      "",                 Unsigned16, One,   "Edit39",     Number},
    RegisterDef{132, "reset_torque",              "",                 Unsigned16, One,   "Edit42",     Number},
    RegisterDef{133, "ignore_change_single_rate", "",                 Unsigned16, Tenth, "Edit43",     Number},
    RegisterDef{134, "limited_reset_en",          "",                 Flag,       One,   "CheckBox10", Check},
    RegisterDef{135, "position_recall",           "",                 Flag,       One,   "CheckBox2",  Check},
    RegisterDef{136, "pre_value_f",               "",                 Unsigned16, One,   "Edit19",     Number},
    RegisterDef{137, "pre_value_r",               "",                 Unsigned16, One,   "Edit38",     Number},
    RegisterDef{138, "foc_drive",                 "",                 ItemIndex,  One,   "ComboBox21", List},
    RegisterDef{139, "out_set_torque",            "",                 Unsigned16, One,   "Edit56",     Number},
    RegisterDef{140, "phase_lock_current",        "",                 Unsigned16, One,   "Edit64",     Number},
    // PID gains
    RegisterDef{160, "speed_pi_p_h",    "speed_pi_p_l",    Unsigned32, Q15, "Edit29", Number},
    RegisterDef{162, "speed_pi_i_h",    "speed_pi_i_l",    Unsigned32, Q15, "Edit30", Number},
    RegisterDef{164, "speed_pi_d_h",    "speed_pi_d_l",    Unsigned32, Q15, "Edit57", Number},
    RegisterDef{166, "d_pi_p_h",        "d_pi_p_l",        Unsigned32, Q15, "Edit31", Number},
    RegisterDef{168, "d_pi_i_h",        "d_pi_i_l",        Unsigned32, Q15, "Edit32", Number},
    RegisterDef{170, "d_pi_d_h",        "d_pi_d_l",        Unsigned32, Q15, "Edit58", Number},
    RegisterDef{172, "torque_pi_p_h",   "torque_pi_p_l",   Unsigned32, Q15, "Edit33", Number},
    RegisterDef{174, "torque_pi_i_h",   "torque_pi_i_l",   Unsigned32, Q15, "Edit34", Number},
    RegisterDef{176, "torque_pi_d_h",   "torque_pi_d_l",   Unsigned32, Q15, "Edit62", Number},
    RegisterDef{178, "position_pi_p_h", "position_pi_p_l", Unsigned32, Q15, "Edit35", Number},
    RegisterDef{180, "position_pi_i_h", "position_pi_i_l", Unsigned32, Q15, "Edit36", Number},
    RegisterDef{182, "position_pi_d_h", "position_pi_d_l", Unsigned32, Q15, "Edit63", Number},
    // general registers
    RegisterDef{208, "", "", Signed16, One, "Edit44", Number},
    RegisterDef{209, "", "", Signed16, One, "Edit45", Number},
    RegisterDef{210, "", "", Signed16, One, "Edit46", Number},
    RegisterDef{211, "", "", Signed16, One, "Edit47", Number},
    RegisterDef{212, "", "", Signed16, One, "Edit48", Number},
    RegisterDef{213, "", "", Signed16, One, "Edit49", Number},
    RegisterDef{214, "", "", Signed16, One, "Edit50", Number},
    RegisterDef{215, "", "", Signed16, One, "Edit51", Number},
};
// clang-format on

}  // namespace

// The order follows the page index, not the address: the PID block (from 160, page 3) stands
// before the advanced block (from 128, page 4). Addresses 0 to 4, 16 to 37 and 48 to 55 have rows
// in kMap but lie in no block, so a mapped register does not always have a block.
std::span<const RegisterBlock> register_blocks() {
    // The array must be static because the returned span does not own it; a plain local would be
    // gone when the caller reads it. A block has to take in whole pairs: PID ends at 160 + 24 - 1
    // = 183, the low word of the pair at 182. A register added at the end of a block needs a
    // larger count in the header, or holds() turns it down.
    static constexpr std::array kBlocks = {kMotorRegisters, kSystemRegisters, kPidRegisters,
                                           kAdvancedRegisters, kGeneralRegisters};
    return kBlocks;
}

// The span covers kMap itself, not a copy, so a pointer from a lookup points at the same element
// as the span does. An index in the span is not a register address, since the addresses have gaps:
// index 5 holds address 16.
std::span<const RegisterDef> register_map() {
    return kMap;
}

// Either word of a pair leads to the same row: 129 and 130 both give the row at 129. To read the
// pair, use the row's own address and not the one asked for. The status series rely on finding 16,
// 17, 19, 31 and 36, so those rows must stay in the map.
const RegisterDef* find_register(std::uint8_t address) {
    for (const auto& row : kMap) {
        // The is_pair test keeps a single register from claiming its neighbour: without it 38
        // would match the row at 37. The sum is an int, so a pair at 255 would compare as 256 and
        // not wrap to 0.
        if (row.address == address || (row.is_pair() && row.address + 1 == address)) {
            return &row;
        }
    }
    // Addresses between the groups end here, for example 5 to 15 or 83 to 95, so a caller with an
    // arbitrary address has to check the result.
    return nullptr;
}

// A pair answers only to its second address: row 19 is found at 20, while 19 itself gives nullptr.
// A walk over rising addresses therefore meets each pair once, when both words have been passed.
// Rows with ShowAs::None, such as 3 or 48, are found by find_register but not here.
const RegisterDef* register_shown_at(std::uint8_t address) {
    for (const auto& row : kMap) {
        // No two shown rows share a shown_at() value, so the table order does not affect this
        // match. A new row must not use the second address of a pair, or one of the two would hide
        // the other.
        if (row.display != ShowAs::None && row.shown_at() == address) {
            return &row;
        }
    }
    return nullptr;
}

// Control names are not unique in the map: Edit3 stands at 49 and 50, Edit37 at 77, 78 and 79. The
// scan gives 49 and 77 because the lower address comes first, so reordering rows changes the
// answer. A caller that needs every register of a shared control has to go on from there itself.
const RegisterDef* register_for_field(std::string_view field) {
    for (const auto& row : kMap) {
        // The whole name is compared, case included, so Edit3 does not match Edit30. The
        // characters are compared and not the pointers, so the name may come from any buffer that
        // lives through the call.
        if (row.field == field) {
            return &row;
        }
    }
    // A control without a register ends here, such as Edit2, which the reply dispatcher fills with
    // the frame's hex text.
    return nullptr;
}

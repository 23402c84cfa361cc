/*
 * Builds a readable name for a parameter field from two tables: kFields leads from the field to
 * the control that captions it, and the caption table of language_tables leads from that control
 * to its text in the chosen language. field_caption_text chains the two lookups, drops the closing
 * colon and adds the part that tells apart fields under one caption. A field that fails either
 * lookup keeps its own name.
 */
#include "ui/field_captions.h"

#include <string_view>

#include "ui/language_tables.h"

namespace ui {
namespace {

// Each row gives all five values, with "" for none: field_caption_text dereferences the part
// without a null test, and a value left out would be nullptr. Each field stands once, so row order
// does not affect the search.
constexpr FieldCaption kFields[] = {
    {"Edit6", "Label53", "", "", ""},
    {"Edit7", "Label54", "", "", ""},
    {"Edit9", "Label56", "", "", ""},
    {"Edit8", "Label55", "", "", ""},
    {"Edit10", "Label57", "", "", ""},
    {"Edit12", "Label59", "", "", ""},
    {"Edit11", "Label58", "", "", ""},
    {"Edit13", "Label60", "", "", ""},
    {"Edit14", "Label61", "", "", ""},
    {"Edit15", "Label62", "", "", ""},
    {"Edit18", "Label66", "", "", ""},
    {"Edit17", "Label65", "", "", ""},
    {"ComboBox4", "Label68", "", "", ""},
    {"Edit37", "Label69", "", "", ""},
    {"ComboBox8", "Label102", "", "", ""},
    {"Edit16", "Label63", "", "", ""},
    {"ComboBox6", "Label70", "", "", ""},
    {"ComboBox7", "Label71", "", "", ""},
    {"ComboBox16", "Label131", "", "", ""},
    {"Edit21", "Label77", "", "", ""},
    {"Edit26", "Label83", "", "", ""},
    {"Edit20", "Label75", "", "", ""},
    {"ComboBox17", "Label132", "", "", ""},
    {"ComboBox18", "Label133", "", "", ""},
    {"Edit22", "Label76", "下限", "low", "mV"},
    {"Edit24", "Label80", "k", "k", ""},
    {"ComboBox9", "Label165", "", "", ""},
    {"ComboBox11", "Label84", "", "", ""},
    {"ComboBox12", "Label85", "", "", ""},
    {"Edit53", "Label130", "", "", ""},
    {"Edit27", "Label86", "", "", "s"},
    {"Edit28", "Label87", "", "", "ms"},
    {"ComboBox13", "Label104", "", "", ""},
    {"Edit41", "Label105", "", "", "pulses"},
    {"Edit39", "Label109", "", "", "RPM"},
    {"Edit42", "Label111", "", "", "mA"},
    {"Edit43", "Label113", "", "", "%"},
    {"Edit19", "Label74", "", "", ""},
    {"Edit38", "Label72", "", "", ""},
    {"ComboBox21", "Label181", "", "", ""},
    {"Edit56", "Label182", "", "", ""},
    {"Edit64", "Label184", "", "", "mA"},
    {"Edit23", "Label76", "上限", "high", "mV"},
    {"Edit25", "Label80", "b", "b", "mV"},
    {"CheckBox9", "CheckBox9", "", "", ""},
    {"CheckBox10", "CheckBox10", "", "", ""},
    {"CheckBox2", "CheckBox2", "", "", ""},
    {"Edit29", "Label90", "Kp", "Kp", ""},
    {"Edit30", "Label90", "Ki", "Ki", ""},
    {"Edit57", "Label90", "Kd", "Kd", ""},
    {"Edit31", "Label93", "Kp", "Kp", ""},
    {"Edit32", "Label93", "Ki", "Ki", ""},
    {"Edit58", "Label93", "Kd", "Kd", ""},
    {"Edit33", "Label96", "Kp", "Kp", ""},
    {"Edit34", "Label96", "Ki", "Ki", ""},
    {"Edit62", "Label96", "Kd", "Kd", ""},
    {"Edit35", "Label99", "Kp", "Kp", ""},
    {"Edit36", "Label99", "Ki", "Ki", ""},
    {"Edit63", "Label99", "Kd", "Kd", ""},
    {"Edit44", "Label5", "", "", ""},
    {"Edit45", "Label120", "", "", ""},
    {"Edit46", "Label121", "", "", ""},
    {"Edit47", "Label122", "", "", ""},
    {"Edit48", "Label123", "", "", ""},
    {"Edit49", "Label124", "", "", ""},
    {"Edit50", "Label125", "", "", ""},
    {"Edit51", "Label126", "", "", ""},
};

// The result is a view into the argument's characters. Each colon is cut at most once, the
// three-byte full-width one first, then trailing spaces: "Limited  polarity " loses its last space
// but keeps the double one inside.
std::string_view without_colon(std::string_view text) {
    for (const std::string_view colon : {"\xEF\xBC\x9A", ":"}) {  // full-width or plain
        if (text.ends_with(colon))
            text.remove_suffix(colon.size());
    }
    while (text.ends_with(' '))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// The row is a constant, so the pointer stays valid. Callers get the unit from it, as
// field_caption_text leaves the unit out.
const FieldCaption* find_field_caption(std::string_view field) {
    for (const FieldCaption& row : kFields) {
        if (field == row.field)
            return &row;
    }
    return nullptr;
}

std::string field_caption_text(std::string_view field, bool english) {
    const FieldCaption* row = find_field_caption(field);
    // ComboBox9 has a row here, but its Label165 has none in the caption table, so the answer is
    // "ComboBox9".
    const Caption* caption = row != nullptr ? find_caption(row->caption) : nullptr;
    if (caption == nullptr)
        return std::string(field);
    std::string text(without_colon(caption->pick(english)));
    // Edit23 in English takes "Analog volt range" from Label76 and becomes "Analog volt range
    // high".
    const char* part = english ? row->part_en : row->part_zh;
    if (*part != '\0')
        text += std::string(" ") + part;
    return text;
}

}  // namespace ui

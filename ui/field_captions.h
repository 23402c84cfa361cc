#pragma once

#include <string>
#include <string_view>

namespace ui {

// What names a parameter field for a person: the caption beside it on its page (for a check
// box its own caption), with what tells apart the fields that share one caption (the gains of
// a loop, the two ends of a range), and the unit shown after it where there is one.
struct FieldCaption {
    const char* field;
    const char* caption;  // the control whose caption names the field
    const char* part_zh;  // "" or what sets it apart from the others under that caption
    const char* part_en;
    const char* unit;  // "" when the caption holds it or there is none
};

// The row of a field, or nullptr for a field that no caption names.
[[nodiscard]] const FieldCaption* find_field_caption(std::string_view field);

// The field's name in the language, without the caption's closing colon ("Speed PI para Kp",
// "速度 PI 参数 Kp"); the field's own name when no caption names it.
[[nodiscard]] std::string field_caption_text(std::string_view field, bool english);

}  // namespace ui

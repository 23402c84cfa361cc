#pragma once

#include <span>
#include <string_view>

#include "ui/message_box.h"

// What each field of the four parameter pages is called where it is listed away from its page
// (the comparison with the board, the closing box of a write of every page), in both
// languages, with its unit. The page's own label often names a group of fields or leaves the
// unit to a label after the field, so these are texts of their own.
struct FieldCaption {
    std::string_view field;
    ui::Text caption;
};

[[nodiscard]] std::span<const FieldCaption> field_captions();
// The caption row of a field, or nullptr.
[[nodiscard]] const FieldCaption* find_field_caption(std::string_view field);

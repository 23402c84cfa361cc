/*
 * Turns register words into the text for a field without needing its page or the live image. List
 * and check box fields are worded in the chosen language, phase digits are unpacked directly, and
 * other kinds go through the number formatting the pages use, so both places show the same text.
 */
#include "device/field_display.h"

#include "device/conversions.h"
#include "ui/language_tables.h"

namespace {

constexpr ui::Text kChecked{"勾选", "checked"};
constexpr ui::Text kUnchecked{"不勾选", "unchecked"};
constexpr ui::Text kBeyondList{"（不在列表中）", " (not in the list)"};

std::span<const char* const> list_items(const PageField& field, bool english) {
    if (const ui::ItemList* list = ui::find_list(field.field))
        return list->pick(english);
    // A list that reads the same in both languages.
    return ui::fixed_list_items(field.field);
}

}  // namespace

std::string field_text(const PageField& field, std::span<const std::uint16_t> words, bool english) {
    // Too few words give an empty text; the number branch relies on this to read field.words
    // entries without passing the end.
    if (words.size() < field.words)
        return {};
    switch (field.row->display) {
        case ShowAs::List: {
            const auto items = list_items(field, english);
            if (words[0] < items.size())
                return items[words[0]];
            // With three items, word 7 gives "7 (not in the list)", so the value stays visible.
            return std::to_string(words[0]) + kBeyondList.pick(english);
        }
        case ShowAs::Check:
            return (words[0] != 0 ? kChecked : kUnchecked).pick(english);
        case ShowAs::Phase: {
            // Two digits per register, low byte first, as the page shows them.
            std::string text;
            for (std::size_t i = 0; i < 3; ++i) {
                if (i > 0)
                    text += ",";
                // Words 0x0201, 0x0403, 0x0605 give "1,2,3,4,5,6".
                text += std::to_string(words[i] & 0xFF) + "," + std::to_string(words[i] >> 8);
            }
            return text;
        }
        default: {
            // format_register reads by address, so the words go into a scratch image at the
            // field's own registers.
            RegImage image;
            for (std::uint8_t k = 0; k < field.words; ++k)
                image.set_word(static_cast<std::uint8_t>(field.first + k), words[k]);
            return format_register(*field.row, image);
        }
    }
}

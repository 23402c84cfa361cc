/*
 * Compares what the form's fields would send with the words PageState holds for the board.
 * compare_with_board walks the backup keys, merges those of one field into a row and gets the page
 * side from page_words; comparison_summary then counts the finished rows.
 */
#include "backup/board_comparison.h"

#include <algorithm>

#include "backup/backup_layout.h"
#include "device/field_captions.h"
#include "device/field_display.h"
#include "device/field_fill.h"
#include "device/reg_image.h"

namespace backup {
namespace {

std::string raw_text(const PageField& field, const std::vector<std::uint16_t>& words) {
    // Two words form one 32-bit number, high word first: 1 and 2 give 65538. Other fields list
    // their words with commas.
    if (field.words == 2)
        return std::to_string(static_cast<std::uint32_t>(words[0]) << 16 | words[1]);
    std::string text;
    for (const std::uint16_t w : words)
        text += (text.empty() ? "" : ",") + std::to_string(w);
    return text;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> page_words(const PageField& field,
                                                     const ui::FormView& form,
                                                     const PageState& state) {
    // The board's words go in first, so that any word fill_from_field leaves alone keeps the
    // board's value instead of counting as a difference.
    RegImage image;
    if (const auto board = state.board_words(field)) {
        for (std::size_t i = 0; i < board->size(); ++i)
            image.set_word(static_cast<std::uint8_t>(field.first + i), (*board)[i]);
    }
    // A returned refusal means the field's text did not convert.
    if (fill_from_field(*field.row, form, state, image))
        return std::nullopt;
    std::vector<std::uint16_t> words;
    for (std::uint8_t k = 0; k < field.words; ++k)
        words.push_back(image.word(static_cast<std::uint8_t>(field.first + k)));
    return words;
}

std::vector<ComparisonRow> compare_with_board(const ui::FormView& form, const PageState& state,
                                              bool english) {
    std::vector<ComparisonRow> rows;
    for (const BackupKey& key : backup_keys()) {
        const PageField* field = find_page_field(key.row->field);
        if (field == nullptr)
            continue;
        // A field of several words has several keys. Later ones join the row made by the first, so
        // rows stand in the order of each field's first key.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const ComparisonRow& row) { return row.field == field; });
        if (it != rows.end()) {
            it->keys.push_back(key.name);
            continue;
        }
        ComparisonRow row;
        row.field = field;
        row.keys.push_back(key.name);
        const FieldCaption* caption = find_field_caption(field->field);
        row.caption =
            caption != nullptr ? caption->caption.pick(english) : std::string(field->field);
        const auto page = page_words(*field, form, state);
        const auto board = state.board_words(*field);
        // Without converted words there is nothing to format, so the operator's own text is shown
        // as typed.
        row.page_text = page ? field_text(*field, *page, english) : form.text(field->field);
        row.board_text = board ? field_text(*field, *board, english) : std::string();
        // A side that is not known counts as differing. The order matters: the words are compared
        // only once both optionals are known to hold a value.
        row.differs = !page || !board || *page != *board;
        // Without the raw values the row would be marked as different while showing two equal
        // texts.
        if (page && board && row.differs && row.page_text == row.board_text) {
            row.page_text += " [" + raw_text(*field, *page) + "]";
            row.board_text += " [" + raw_text(*field, *board) + "]";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string comparison_summary(const std::vector<ComparisonRow>& rows, bool english) {
    const auto differing = std::count_if(rows.begin(), rows.end(),
                                         [](const ComparisonRow& row) { return row.differs; });
    std::string text;
    std::size_t arg = 0;
    // The order must match the placeholders in both languages: the total first, then the differing
    // rows.
    const std::string args[] = {std::to_string(rows.size()), std::to_string(differing)};
    for (const char* p = kCompareSummary.pick(english); *p != '\0'; ++p) {
        // Three rows with one differing give "3 rows, 1 differ". Reading p[1] stays in bounds,
        // since p[0] is not the terminator; the extra step skips the 'd'.
        if (p[0] == '%' && p[1] == 'd' && arg < 2) {
            text += args[arg++];
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

}  // namespace backup

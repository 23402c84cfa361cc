#pragma once

#include <QRect>
#include <QStringList>

class QWidget;

namespace app {

// The grid that the register pages share, so that rows line up across columns and pages.
// A page of PageControl1 is 462 x 377 inside.
inline constexpr int kPageWidth = 462;
inline constexpr int kPageHeight = 377;
inline constexpr int kRowTop = 12;
inline constexpr int kRowPitch = 30;
inline constexpr int kFieldHeight = 24;
inline constexpr int kTextHeight = 18;
// A caption may take two lines (English); one line of Chinese is taller than one of Latin text.
inline constexpr int kCaptionHeight = 28;
// Captions and units are centred on their field's row.
inline constexpr int kTextDrop = (kFieldHeight - kTextHeight) / 2;
inline constexpr int kUnitGap = 4;

[[nodiscard]] constexpr int row_y(int row) {
    return kRowTop + row * kRowPitch;
}

// A column of rows: a caption on the left, its field beginning at field_x. A caption too wide
// for its column goes on two lines.
struct Column {
    int caption_x = 0;
    int caption_width = 0;
    int field_x = 0;

    [[nodiscard]] QRect caption(int row) const {
        return {caption_x, row_y(row) - (kCaptionHeight - kFieldHeight) / 2, caption_width,
                kCaptionHeight};
    }
    [[nodiscard]] QRect field(int row, int width) const {
        return {field_x, row_y(row), width, kFieldHeight};
    }
    // A check box takes the place of caption and field together.
    [[nodiscard]] QRect check_box(int row, int width) const {
        return {caption_x, row_y(row) + 1, width, kFieldHeight - 2};
    }
};

// A unit or connecting text directly behind a field, and a field directly behind a text.
[[nodiscard]] inline QRect text_after(QRect field, int width) {
    return {field.right() + 1 + kUnitGap, field.y() + kTextDrop, width, kTextHeight};
}
[[nodiscard]] inline QRect field_after(QRect text, int width) {
    return {text.right() + 1 + kUnitGap, text.y() - kTextDrop, width, kFieldHeight};
}

// A caption and its field on a row of a column; the field's place is returned for its unit.
QRect add_edit_row(QWidget& page, const Column& column, int row, const char* caption_name,
                   const char* caption, const char* edit, int width, const char* text = "");
// A list field starts without a selection: nothing is shown until the board's value is read.
QRect add_list_row(QWidget& page, const Column& column, int row, const char* caption_name,
                   const char* caption, const char* combo, const QStringList& items, int width);

// The page's read and write buttons, side by side at its bottom right.
void add_read_write_buttons(QWidget& page, const char* read, const char* write);

}  // namespace app

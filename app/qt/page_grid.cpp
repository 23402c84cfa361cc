#include "app/qt/page_grid.h"

#include "app/qt/form_widgets.h"

namespace app {

QRect add_edit_row(QWidget& page, const Column& column, int row, const char* caption_name,
                   const char* caption, const char* edit, int width, const char* text) {
    add_label(page, caption_name, caption, column.caption(row));
    const QRect at = column.field(row, width);
    add_edit(page, edit, text, at);
    return at;
}

QRect add_list_row(QWidget& page, const Column& column, int row, const char* caption_name,
                   const char* caption, const char* combo, const QStringList& items, int width) {
    add_label(page, caption_name, caption, column.caption(row));
    const QRect at = column.field(row, width);
    add_combo(page, combo, items, -1, at);
    return at;
}

void add_read_write_buttons(QWidget& page, const char* read, const char* write) {
    constexpr int kWidth = 100;
    constexpr int kHeight = 28;
    constexpr int kMargin = 10;
    constexpr int y = kPageHeight - kMargin - kHeight;
    constexpr int write_x = kPageWidth - kMargin - kWidth;
    add_button(page, read, "读    取", {write_x - 8 - kWidth, y, kWidth, kHeight});
    add_button(page, write, "设    置", {write_x, y, kWidth, kHeight});
}

}  // namespace app

/*
 * Fills the general register page with eight captioned edits in one column and, beside them, the
 * lists for the first register and the count. The object names given here are what the main window
 * finds the controls by when it connects their handlers.
 */
#include <QRect>
#include <QStringList>

#include "app/qt/form_widgets.h"
#include "app/qt/main_form_layout.h"
#include "app/qt/page_grid.h"

namespace app {

void build_general_register_page(QWidget& page) {
    // The eight registers one under the other, the range to read or write beside them.
    constexpr Column registers{20, 60, 84};
    constexpr Column range{226, 84, 314};
    const char* const captions[][2] = {{"Label5", "寄存器1"},   {"Label120", "寄存器2"},
                                       {"Label121", "寄存器3"}, {"Label122", "寄存器4"},
                                       {"Label123", "寄存器5"}, {"Label124", "寄存器6"},
                                       {"Label125", "寄存器7"}, {"Label126", "寄存器8"}};
    const char* const edits[] = {"Edit44", "Edit45", "Edit46", "Edit47",
                                 "Edit48", "Edit49", "Edit50", "Edit51"};
    // The bound must match the length of both tables: row 0 pairs Label5 with Edit44, row 7
    // Label126 with Edit51.
    for (int row = 0; row < 8; ++row) {
        add_edit_row(page, registers, row, captions[row][0], captions[row][1], edits[row], 90, "0");
    }

    // Both lists share these items, and index 0 is "1", so the page opens on one register from
    // register 1.
    const QStringList numbers = utf8_items({"1", "2", "3", "4", "5", "6", "7", "8"});
    add_caption(page, "Label127", "起始寄存器", range.caption(0));
    add_combo(page, "ComboBox14", numbers, 0, range.field(0, 70));
    add_caption(page, "Label128", "数量", range.caption(1));
    add_combo(page, "ComboBox15", numbers, 0, range.field(1, 70));

    add_read_write_buttons(page, "Button2", "Button3");
}

}  // namespace app

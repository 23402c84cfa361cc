/*
 * Lays out register pages: rows of a caption and a field at the places a Column gives, and a read
 * and a write button held in the bottom right corner. The row helpers return the field's
 * rectangle, so a caller can place more beside it.
 */
#include "app/qt/page_grid.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include "app/qt/form_widgets.h"

namespace app {

QRect add_edit_row(QWidget& page, const Column& column, int row, const char* caption_name,
                   const char* caption, const char* edit, int width, const char* text) {
    add_caption(page, caption_name, caption, column.caption(row));
    const QRect at = column.field(row, width);
    add_edit(page, edit, text, at);
    return at;
}

// Passes -1 as the start index, which in Qt means no item is selected.
QRect add_list_row(QWidget& page, const Column& column, int row, const char* caption_name,
                   const char* caption, const char* combo, const QStringList& items, int width) {
    add_caption(page, caption_name, caption, column.caption(row));
    const QRect at = column.field(row, width);
    add_combo(page, combo, items, -1, at);
    return at;
}

namespace {

// Keeps the two buttons at the page's bottom right: the page is lower when the tab bar shows
// its captions on two lines.
class BottomRight final : public QObject {
  public:
    // The page is the parent and so deletes this object. It is also the one widget filtered, which
    // makes the cast in eventFilter() valid.
    BottomRight(QWidget& page, QWidget& read, QWidget& write)
        : QObject(&page), read_(read), write_(write) {
        page.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            place(static_cast<QWidget&>(*watched).size());
        // False lets the page handle the event as well.
        return false;
    }

    // For a 460 x 400 page, y = 362, the write button is at x = 350 and the read button at x =
    // 242.
    void place(QSize page) {
        const int y = page.height() - kMargin - kHeight;
        const int write_x = page.width() - kMargin - kWidth;
        write_.setGeometry(write_x, y, kWidth, kHeight);
        read_.setGeometry(write_x - 8 - kWidth, y, kWidth, kHeight);
    }

    static constexpr int kWidth = 100;
    static constexpr int kHeight = 28;
    static constexpr int kMargin = 10;

  private:
    QWidget& read_;
    QWidget& write_;
};

}  // namespace

void add_read_write_buttons(QWidget& page, const char* read, const char* write) {
    auto* read_button = add_button(page, read, "读    取", {});
    auto* write_button = add_button(page, write, "设    置", {});
    auto* placer = new BottomRight(page, *read_button, *write_button);
    // The filter acts only on a resize, so the buttons, created with empty rectangles, need this
    // first placement at the nominal page size.
    placer->place({kPageWidth, kPageHeight});
}

}  // namespace app

/*
 * Builds a fixed-size window of six labels from a table and turns two of them into links. QLabel
 * has no signal for a plain click, so the window filters the events of label5_ and label6_ and
 * emits its own signal for each. Showing the window emits shown, which gives the receiver its
 * chance to fill the labels.
 */
#include "app/qt/tform2.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>

#include "app/qt/caption_font.h"

TForm2::TForm2(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    // The same title in both languages.
    setWindowTitle(QString::fromUtf8("软件信息"));
    setFixedSize(317, 224);
    move(737, 236);

    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(11);
    font = app::with_caption_font(font);
    struct Line {
        const char* name;
        int left;
        int top;
        int lines;
    };
    // Label1 is the version line; the others carry the maker's texts. The rights notice
    // may take two lines.
    const Line lines[] = {{"Label1", 31, 15, 1},  {"Label2", 31, 43, 1},  {"Label3", 31, 73, 1},
                          {"Label5", 31, 102, 1}, {"Label6", 32, 132, 1}, {"Label4", 31, 170, 2}};
    constexpr int kRightMargin = 8;
    for (const auto& line : lines) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromUtf8(line.name));
        label->setFont(font);
        // 16 pixels a line and 2 spare: 18 for one line, 34 for two.
        const int height = line.lines * 16 + 2;
        // The width runs to 8 pixels from the right edge: 317 - 31 - 8 = 278 for a label at 31.
        label->setGeometry(line.left, line.top, width() - line.left - kRightMargin, height);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(line.lines > 1);
    }
    // Looked up by object name, so this must follow the loop, and the names must match the table;
    // a failed lookup gives null, which the next loop would dereference.
    label5_ = findChild<QLabel*>(QStringLiteral("Label5"));
    label6_ = findChild<QLabel*>(QStringLiteral("Label6"));
    for (QLabel* link : {label5_, label6_}) {
        link->setStyleSheet(QStringLiteral("color: blue;"));
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the window becoming visible, not the desktop restoring it from the task bar.
    if (!event->spontaneous())
        Q_EMIT shown();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast to QMouseEvent is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == label5_)
            Q_EMIT label5Clicked();
        else if (watched == label6_)
            Q_EMIT label6Clicked();
    }
    // The click is not consumed here: the base class decides, so the label still handles its own
    // events.
    return QDialog::eventFilter(watched, event);
}

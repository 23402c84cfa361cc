#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>

#include "app/qt/form_widgets.h"
#include "app/qt/main_form_layout.h"
#include "app/qt/page_grid.h"

namespace app {

void build_user_program_page(QWidget& page) {
    constexpr int kMargin = 10;
    constexpr int kGroupWidth = kPageWidth - 2 * kMargin;
    constexpr int kButtonWidth = 100;
    constexpr int kButtonHeight = 28;
    constexpr int kButtonX = kGroupWidth - kMargin - kButtonWidth;

    // The program the board holds: its version and step count as the board reports them.
    // Rows and captions leave room for the English "Program version：".
    auto& current = *add_group(page, "GroupBox8", "当前程序", {kMargin, 6, kGroupWidth, 92});
    constexpr int kCaptionWidth = 116;
    constexpr int kValueX = 12 + kCaptionWidth + 4;
    add_label(current, "Label107", "程序版本：", {12, 29, kCaptionWidth, kTextHeight});
    // Opaque: a new value repaints the label alone, not the group beneath it.
    add_label(current, "Label115", "----", {kValueX, 26, 120, kFieldHeight})
        ->setAutoFillBackground(true);
    add_label(current, "Label116", "过程步骤总数：", {12, 59, kCaptionWidth, kTextHeight});
    add_label(current, "Label117", "----", {kValueX, 56, 120, kFieldHeight})
        ->setAutoFillBackground(true);
    add_button(current, "Button20", "读取信息", {kButtonX, 54, kButtonWidth, kButtonHeight});

    // The program file: where it came from, what it holds, and the download.
    auto& load = *add_group(page, "GroupBox7", "下载程序", {kMargin, 104, kGroupWidth, 232});
    constexpr int kFieldX = 100;
    add_label(load, "Label118", "程序路径", {12, 30, kFieldX - 16, kTextHeight});
    auto* path = add_edit(load, "Edit40", "", {kFieldX, 27, kButtonX - 8 - kFieldX, kFieldHeight});
    path->setReadOnly(true);
    add_button(load, "Button21", "浏  览", {kButtonX, 25, kButtonWidth, kButtonHeight});

    add_label(load, "Label119", "程序信息", {12, 64, kFieldX - 16, kTextHeight});
    auto* info = new QPlainTextEdit(&load);
    info->setObjectName(QStringLiteral("Memo1"));
    info->setGeometry(kFieldX, 64, kButtonX - 8 - kFieldX, 120);
    info->setReadOnly(true);
    info->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Off by default: the read-back adds one read of each chunk after the download.
    add_check_box(load, "CheckBox11", "下载后校验", false,
                  {kFieldX, 64 + 120 + 6, kButtonX - 8 - kFieldX, 22});
    add_button(load, "Button22", "下  载",
               {kButtonX, 64 + 150 - kButtonHeight, kButtonWidth, kButtonHeight});
}

}  // namespace app

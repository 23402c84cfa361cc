/*
 * Fills a page with the motor command form: a column of captioned fields on top, and below it
 * three radio groups, each with its command button. Everything has fixed coordinates, and nothing
 * is connected here. MainWindow's wiring helpers take widgets by name, so a renamed widget has to
 * be renamed there too.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QRect>

#include "app/qt/form_widgets.h"
#include "app/qt/main_form_layout.h"

namespace app {

void build_motor_control_page(QWidget& page) {
    // Room for the English captions and items: "Target speed(RPM)", "Absolute position",
    // "Position close-loop".
    constexpr int kCaptionX = 20;
    constexpr int kCaptionWidth = 118;
    // Captions end at x = 20 + 118 = 138, which leaves 4 pixels before the fields.
    constexpr int kFieldX = 142;
    constexpr int kFieldWidth = 140;
    const auto caption = [](int y) { return QRect{kCaptionX, y, kCaptionWidth, 18}; };
    const auto field = [](int y) { return QRect{kFieldX, y, kFieldWidth, 24}; };
    add_label(page, "Label49", "目标速度(RPM) ", caption(22));
    add_edit(page, "Edit3", "200", field(20));
    add_label(page, "Label50", "目标扭矩 (mA)", caption(56));
    // Starts disabled, as do Edit5 and ComboBox3: only the speed field is open, in line with
    // RadioGroup1 being given item 0, the speed loop.
    add_edit(page, "Edit4", "10", field(54))->setEnabled(false);
    add_label(page, "Label51", "目标位置", caption(90));
    add_edit(page, "Edit5", "10000", field(88))->setEnabled(false);
    add_label(page, "Label52", "位置类型", caption(124));
    add_combo(page, "ComboBox3", utf8_items({"绝对位置", "相对位置"}), 0, field(122))
        ->setEnabled(false);

    // Three groups side by side, each with its command button below it.
    constexpr int kGroupWidth = 152;
    // One pixel more than the group width, so the frames never touch.
    constexpr int kGroupStep = 153;
    constexpr int kGroupTop = 166;
    constexpr int kGroupHeight = 130;
    const auto group = [](int i) {
        return QRect{2 + i * kGroupStep, kGroupTop, kGroupWidth, kGroupHeight};
    };
    // Centres the button under its group: for i = 1, x = 2 + 153 + 26 = 181 and y = 166 + 130 + 8
    // = 304.
    const auto button = [](int i) {
        return QRect{2 + i * kGroupStep + (kGroupWidth - 100) / 2, kGroupTop + kGroupHeight + 8,
                     100, 30};
    };
    add_radio_group(page, "RadioGroup1", "启动方式",
                    utf8_items({"速度闭环", "扭矩闭环", "位置闭环"}), 0, group(0));
    add_button(page, "Button1", "启  动", button(0));
    add_radio_group(page, "RadioGroup2", "停止方式",
                    utf8_items({"正常停止", "紧急停止", "自由停止"}), 0, group(1));
    add_button(page, "Button4", "停  止", button(1));
    add_radio_group(page, "RadioGroup3", "测试方式",
                    utf8_items({"取  消", "复  位", "行程学习", "相序学习"}), 0, group(2));
    add_button(page, "Button6", "测  试", button(2));
}

}  // namespace app

#include <QComboBox>
#include <QLineEdit>

#include "app/qt/form_widgets.h"
#include "app/qt/main_form_layout.h"

namespace app {

void build_motor_control_page(QWidget& page) {
    add_label(page, "Label49", "目标速度(RPM) ", {24, 22, 110, 18});
    add_edit(page, "Edit3", "200", {138, 20, 110, 24});
    add_label(page, "Label50", "目标扭矩 (mA)", {24, 56, 110, 18});
    add_edit(page, "Edit4", "10", {138, 54, 110, 24})->setEnabled(false);
    add_label(page, "Label51", "目标位置", {24, 90, 110, 18});
    add_edit(page, "Edit5", "10000", {138, 88, 110, 24})->setEnabled(false);
    add_label(page, "Label52", "位置类型", {24, 124, 110, 18});
    add_combo(page, "ComboBox3", utf8_items({"绝对位置", "相对位置"}), 0, {138, 122, 110, 24})
        ->setEnabled(false);

    add_radio_group(page, "RadioGroup1", "启动方式",
                    utf8_items({"速度闭环", "扭矩闭环", "位置闭环"}), 0, {10, 170, 140, 130});
    add_button(page, "Button1", "启  动", {30, 310, 100, 30});
    add_radio_group(page, "RadioGroup2", "停止方式",
                    utf8_items({"正常停止", "紧急停止", "自由停止"}), 0, {158, 170, 140, 130});
    add_button(page, "Button4", "停  止", {178, 310, 100, 30});
    add_radio_group(page, "RadioGroup3", "测试方式",
                    utf8_items({"取  消", "复  位", "行程学习", "相序学习"}), 0,
                    {306, 170, 140, 130});
    add_button(page, "Button6", "测  试", {326, 310, 100, 30});
}

}  // namespace app

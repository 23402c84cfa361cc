#include <QByteArray>
#include <QRect>

#include "app/qt/form_widgets.h"
#include "app/qt/main_form_layout.h"
#include "app/qt/page_grid.h"
#include "ui/language_tables.h"

// Labels that no text of the program refers to carry names of our own, from Label160 on so
// that they stay clear of every name the form uses:
//   TabSheet2: Label160 ":1"
//   TabSheet3: Label161 "-", Label162 "mV", Label163 "x+", Label164 "mV",
//              Label165 "OUT1输出方式"
//   TabSheet4: Label166..Label177 "Kp", "Ki", "Kd" of the four rows in turn
//   TabSheet5: Label178 "RPM", Label179 "mA", Label180 "%", Label181 "驱动模式",
//              Label182 "扭矩信号输出值", Label183 "mA", Label184 "锁相电流", Label185 "mA"

namespace app {
namespace {

// A list that reads the same in both languages, from its table.
QStringList fixed_items(const char* control) {
    QStringList items;
    for (const char* item : ui::fixed_list_items(control))
        items << QString::fromUtf8(item);
    return items;
}

}  // namespace

void build_motor_parameter_page(QWidget& page) {
    // Currents and speeds on the left; the motor's build and position control on the right.
    // The lists take the width of "Current and Speed"; long captions go on two lines.
    constexpr Column left{8, 134, 144};
    constexpr Column right{212, 96, 312};
    constexpr int kLeftEdit = 60;
    constexpr int kEdit = 70;
    constexpr int kList = 146;

    add_edit_row(page, left, 0, "Label53", "额定电流(A)", "Edit6", kLeftEdit);
    add_edit_row(page, left, 1, "Label54", "最大负载电流(A)", "Edit7", kLeftEdit);
    add_edit_row(page, left, 2, "Label56", "过流关闭电流(A)", "Edit9", kLeftEdit);
    add_edit_row(page, left, 3, "Label55", "最小转速(RPM)", "Edit8", kLeftEdit);
    add_edit_row(page, left, 4, "Label57", "默认转速(RPM)", "Edit10", kLeftEdit);
    add_edit_row(page, left, 5, "Label59", "最大转速(RPM)", "Edit12", kLeftEdit);
    add_edit_row(page, left, 6, "Label58", "默认加速加速度(RPM/S)", "Edit11", kLeftEdit);
    add_edit_row(page, left, 7, "Label60", "最大加速加速度(RPM/S)", "Edit13", kLeftEdit);
    add_edit_row(page, left, 8, "Label61", "默认减速加速度(RPM/S)", "Edit14", kLeftEdit);
    add_edit_row(page, left, 9, "Label62", "最大减速加速度(RPM/S)", "Edit15", kLeftEdit);

    const QRect ratio = add_edit_row(page, right, 0, "Label66", "减速器减速比", "Edit18", kEdit);
    add_label(page, "Label160", ":1", text_after(ratio, 16));
    add_edit_row(page, right, 1, "Label65", "电机极对数(对)", "Edit17", kEdit);
    add_list_row(page, right, 2, "Label68", "速度闭环方式", "ComboBox4",
                 utf8_items({"单速度闭环", "速度电流双闭环"}), kList);
    add_edit_row(page, right, 3, "Label69", "电机相序数据", "Edit37", kList);
    add_list_row(page, right, 4, "Label102", "电机学习状态", "ComboBox8",
                 utf8_items({"未学习", "已学习"}), kList);
    const QRect error =
        add_edit_row(page, right, 5, "Label63", "位置控制允许误差", "Edit16", kEdit);
    add_label(page, "Label64", "脉冲", text_after(error, 34));
    add_check_box(page, "CheckBox9", "位置控制超调后进行校正", false, right.check_box(6, 200));

    add_read_write_buttons(page, "Button9", "Button10");
}

void build_system_parameter_page(QWidget& page) {
    // Input signals on the left; OUT1, the board's own serial line and address and the two
    // stop delays on the right. The widest lists (run mode and control style: "Position
    // closed-loop", "Two RP coordination") and the two analog rows come last on the left,
    // below the end of the right column, so that they may reach under it.
    constexpr Column left{8, 106, 118};
    constexpr Column right{246, 84, 334};
    constexpr int kEdit = 70;
    constexpr int kPart = 48;       // each half of a two-field row
    constexpr int kRightEdit = 54;  // leaves room for the longest unit, "mS stop"
    constexpr int kLeftList = 124;
    constexpr int kWideList = 152;
    constexpr int kRightList = 112;

    const QStringList levels = utf8_items({"低电平/闭合", "高电平/断开"});
    add_list_row(page, left, 0, "Label70", "限位触发极性", "ComboBox6",
                 levels + utf8_items({"禁用限位"}), kLeftList);
    add_list_row(page, left, 1, "Label71", "数字信号极性", "ComboBox7",
                 levels + utf8_items({"下降沿/闭合瞬间", "上升沿/断开瞬间"}), kLeftList);
    add_list_row(page, left, 2, "Label131", "逻辑电平类型", "ComboBox16",
                 utf8_items({"开关量", "逻辑电平"}), kLeftList);
    add_edit_row(page, left, 3, "Label77", "逻辑电平阀值(mV)", "Edit21", kEdit);
    add_edit_row(page, left, 4, "Label83", "电压比较死区(mV)", "Edit26", kEdit);
    add_edit_row(page, left, 5, "Label75", "脉冲信号倍率", "Edit20", kEdit);
    add_list_row(page, left, 6, "Label132", "运行模式", "ComboBox17",
                 utf8_items({"速度闭环", "力矩闭环", "位置闭环"}), kWideList);
    add_list_row(page, left, 7, "Label133", "控制方式", "ComboBox18",
                 utf8_items({"单电位器", "双电位器独立", "双电位器协同", "单模拟信号",
                             "差分模拟信号", "双模拟信号独立", "双模拟信号协同", "PWM信号",
                             "频率信号", "脉冲信号", "预设单信号", "预设双信号", "遥感PWM"}),
                 kWideList);

    const QRect low = add_edit_row(page, left, 8, "Label76", "模拟信号范围", "Edit22", kPart);
    const QRect dash = text_after(low, 8);
    add_label(page, "Label161", "-", dash);
    const QRect high = field_after(dash, kPart);
    add_edit(page, "Edit23", "", high);
    add_label(page, "Label162", "mV", text_after(high, 22));

    const QRect k = add_edit_row(page, left, 9, "Label80", "模拟信号调整y=", "Edit24", kPart);
    const QRect plus = text_after(k, 18);
    add_label(page, "Label163", "x+", plus);
    const QRect b = field_after(plus, kPart);
    add_edit(page, "Edit25", "", b);
    add_label(page, "Label164", "mV", text_after(b, 22));

    add_list_row(page, right, 0, "Label165", "OUT1输出方式", "ComboBox9", fixed_items("ComboBox9"),
                 kRightList);
    add_list_row(page, right, 1, "Label84", "串口波特率", "ComboBox11", fixed_items("ComboBox11"),
                 kRightList);
    add_list_row(page, right, 2, "Label85", "检验方式", "ComboBox12",
                 utf8_items({"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"}), kRightList);
    add_edit_row(page, right, 3, "Label130", "设备地址", "Edit53", kRightEdit);
    const QRect brake = add_edit_row(page, right, 4, "Label86", "通信中断", "Edit27", kRightEdit);
    add_label(page, "Label88", "秒制动", text_after(brake, 52));
    const QRect stall = add_edit_row(page, right, 5, "Label87", "堵转", "Edit28", kRightEdit);
    add_label(page, "Label89", "毫秒停机", text_after(stall, 52));

    add_read_write_buttons(page, "Button11", "Button12");
}

void build_pid_page(QWidget& page) {
    struct Loop {
        const char* caption_name;
        const char* caption;
        const char* gains[3];
    };
    const Loop loops[] = {{"Label90", "速度 PI 参数：", {"Edit29", "Edit30", "Edit57"}},
                          {"Label93", "D轴 PI 参数：", {"Edit31", "Edit32", "Edit58"}},
                          {"Label96", "Q轴(扭矩) PI 参数：", {"Edit33", "Edit34", "Edit62"}},
                          {"Label99", "位置 PI 参数：", {"Edit35", "Edit36", "Edit63"}}};
    const char* const gain_names[] = {"Kp", "Ki", "Kd"};
    constexpr Column loop_column{10, 114, 128};
    constexpr int kGain = 80;
    constexpr int kGainName = 16;
    constexpr int kGainStep = 112;  // from one gain's name to the next

    int label = 166;
    int row = 0;
    for (const Loop& loop : loops) {
        add_caption(page, loop.caption_name, loop.caption, loop_column.caption(row));
        for (int i = 0; i < 3; ++i) {
            const QRect name{loop_column.field_x + i * kGainStep, row_y(row) + kTextDrop, kGainName,
                             kTextHeight};
            const QByteArray label_name = "Label" + QByteArray::number(label++);
            add_label(page, label_name.constData(), gain_names[i], name);
            add_edit(page, loop.gains[i], "", field_after(name, kGain));
        }
        ++row;
    }
    add_read_write_buttons(page, "Button13", "Button14");
}

void build_advanced_page(QWidget& page) {
    // Homing on the left; preset values and the drive on the right. The homing list takes the
    // width of "Rev_block_reset".
    constexpr Column left{10, 76, 90};
    constexpr Column right{226, 88, 318};
    constexpr int kEdit = 90;
    constexpr int kList = 126;

    add_list_row(page, left, 0, "Label104", "复位模式", "ComboBox13",
                 utf8_items({"不复位", "SQ1复位", "SQ2复位", "正向堵转复位", "反向堵转复位",
                             "限位行程学习", "堵转行程学习"}),
                 kList);
    const QRect stroke = add_edit_row(page, left, 1, "Label105", "总行程", "Edit41", kEdit);
    add_label(page, "Label110", "脉冲", text_after(stroke, 34));
    const QRect speed = add_edit_row(page, left, 2, "Label109", "复位速度", "Edit39", kEdit);
    add_label(page, "Label178", "RPM", text_after(speed, 30));
    const QRect torque = add_edit_row(page, left, 3, "Label111", "复位扭矩", "Edit42", kEdit);
    add_label(page, "Label179", "mA", text_after(torque, 24));
    const QRect range = add_edit_row(page, left, 4, "Label113", "输入误差范围", "Edit43", kEdit);
    add_label(page, "Label180", "%", text_after(range, 16));
    add_check_box(page, "CheckBox10", "限位后重新复位", false, left.check_box(5, 190));

    add_edit_row(page, right, 0, "Label74", "正转预设值", "Edit19", kEdit);
    add_edit_row(page, right, 1, "Label72", "反转预设值", "Edit38", kEdit);
    add_list_row(page, right, 2, "Label181", "驱动模式", "ComboBox21", fixed_items("ComboBox21"),
                 kEdit);
    const QRect output =
        add_edit_row(page, right, 3, "Label182", "扭矩信号输出值", "Edit56", kEdit);
    add_label(page, "Label183", "mA", text_after(output, 24));
    const QRect lock = add_edit_row(page, right, 4, "Label184", "锁相电流", "Edit64", kEdit);
    add_label(page, "Label185", "mA", text_after(lock, 24));
    add_check_box(page, "CheckBox2", "掉电位置记忆", false, right.check_box(5, 200));

    add_read_write_buttons(page, "Button18", "Button19");
}

}  // namespace app

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "app/qt/form_widgets.h"
#include "app/qt/main_form_layout.h"
#include "app/qt/page_control.h"
#include "app/qt/port_combo_box.h"

namespace app {
namespace {

// Two columns: port settings, pages and communication data on the left; device information
// and live status on the right.
constexpr int kLeftX = 6;
constexpr int kLeftWidth = 466;
constexpr int kRightX = 478;
constexpr int kRightWidth = 218;

struct Row {
    const char* caption_name;
    const char* caption;
    const char* value_name;
};

void add_rows(QWidget& group, std::initializer_list<Row> rows, int top, int pitch) {
    int y = top;
    for (const auto& row : rows) {
        add_label(group, row.caption_name, row.caption, {10, y, 118, 18});
        // Opaque: a new value repaints the label alone, not the group and window beneath it.
        add_label(group, row.value_name, "--", {130, y, kRightWidth - 136, 18})
            ->setAutoFillBackground(true);
        y += pitch;
    }
}

}  // namespace

QStringList utf8_items(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

void build_port_settings_group(QWidget& client) {
    // Captions may take two lines: the English ones are twice as wide as the Chinese.
    auto& group = *add_group(client, "GroupBox3", "通讯设置", {kLeftX, 4, kLeftWidth, 86});
    add_caption(group, "Label2", "串口号", {10, 20, 54, 28});
    auto* ports = new PortComboBox(&group);
    ports->setObjectName(QStringLiteral("ComboBox1"));
    ports->setGeometry(66, 22, 132, 24);
    ports->setEditable(true);
    // A typed name is taken on Enter or when the field is left, never added to the list.
    ports->setInsertPolicy(QComboBox::NoInsert);
    add_caption(group, "Label3", "波特率", {202, 20, 40, 28});
    add_combo(group, "ComboBox2", utf8_items({"9600", "19200", "38400", "57600", "115200"}), 0,
              {244, 22, 86, 24});
    add_button(group, "Button5", "打开串口", {344, 20, 112, 28});

    add_caption(group, "Label6", "校 验", {10, 52, 54, 28});
    add_combo(group, "ComboBox5",
              utf8_items({"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"}), 0,
              {66, 54, 104, 24});
    add_caption(group, "Label4", "设备地址", {176, 52, 52, 28});
    add_edit(group, "Edit52", "1", {230, 54, 32, 24});
    add_caption(group, "Label129", "(1~255,0为广播)", {266, 52, 98, 28});
    add_check_box(group, "CheckBox4", "自动更新参数", true, {366, 55, 98, 22});
    // Above the line settings, in the group's title row: shown while a port behind a serial
    // device server is chosen, whose line the server sets. Opaque, so that the frame's line
    // does not run through it.
    auto* gateway = add_label(group, "line_set_by_gateway", "网关设定串口参数", {202, 0, 254, 16});
    gateway->setAutoFillBackground(true);
    gateway->hide();
}

void build_device_info_group(QWidget& client) {
    auto& group = *add_group(client, "GroupBox1", "设备信息", {kRightX, 4, kRightWidth, 104});
    add_rows(group,
             {{"Label8", "设备标识号：", "Label28"},
              {"Label9", "固件版本：", "Label29"},
              {"Label10", "额定电流(A)：", "Label30"}},
             20, 18);
    add_button(group, "Button7", "读取信息", {118, 76, 90, 24});
}

void build_live_status_group(QWidget& client) {
    auto& group = *add_group(client, "GroupBox2", "实时信息", {kRightX, 112, kRightWidth, 470});
    // Caption names Label16, Label31, Label152 and Label154 are ours: no text of the
    // program refers to those four captions.
    add_rows(group,
             {{"Label13", "电流(A)：", "Label33"},
              {"Label14", "速度(RPM)：", "Label34"},
              {"Label15", "转动位置：", "Label35"},
              {"Label16", "负载率(%)：", "Label140"},
              {"Label17", "完成状态：", "Label37"},
              {"Label18", "IN1 电压(mV)：", "Label38"},
              {"Label19", "IN2 电压(mV)：", "Label39"},
              {"Label20", "IN3 电压(mV)：", "Label40"},
              {"Label21", "差分电压(mV)：", "Label41"},
              {"Label22", "SQ1 电平：", "Label42"},
              {"Label23", "SQ2 电平：", "Label43"},
              {"Label24", "PWM1 占空比(%)：", "Label44"},
              {"Label25", "PWM1 频率(Hz)：", "Label45"},
              {"Label26", "脉冲数：", "Label46"},
              {"Label31", "PWM2 占空比(%)：", "Label32"},
              {"Label11", "扭矩达到：", "Label12"},
              {"Label152", "电源 电压(V)：", "Label153"},
              {"Label154", "温度(℃)：", "Label155"},
              {"Label27", "异常状态：", "Label47"}},
             22, 20);
    // The fault text is the longest value ("Bus voltage hight"), its caption one of the
    // shortest: the value starts right after the caption.
    auto* fault_caption = group.findChild<QLabel*>(QStringLiteral("Label27"));
    fault_caption->resize(66, fault_caption->height());
    group.findChild<QLabel*>(QStringLiteral("Label47"))
        ->setGeometry(78, fault_caption->y(), kRightWidth - 84, fault_caption->height());
    add_check_box(group, "CheckBox1", "自动更新", false, {10, 406, 120, 22});
    add_button(group, "Button8", "读取信息", {10, 436, 96, 28});
    add_button(group, "Button15", "位置清零", {112, 436, 96, 28});
}

void build_comm_data_group(QWidget& client) {
    auto& group = *add_group(client, "GroupBox4", "通讯数据", {kLeftX, 502, kLeftWidth, 80});
    add_label(group, "Label1", "发送", {10, 25, 50, 18});
    auto* sent = add_edit(group, "Edit1", "", {62, 22, 394, 22});
    sent->setReadOnly(true);
    sent->setAutoFillBackground(true);
    add_label(group, "Label7", "接收", {10, 52, 50, 18});
    auto* received = add_edit(group, "Edit2", "", {62, 49, 394, 22});
    received->setReadOnly(true);
    received->setAutoFillBackground(true);
}

QTabWidget* build_pages(QWidget& client) {
    auto* pages = new PageControl(&client);
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->setGeometry(kLeftX, 94, kLeftWidth, 404);
    // Seven tabs have to fit the column without scroll buttons: little padding, and in English
    // the tab bar shows the longer captions on two lines.
    pages->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 6px; margin-right: 1px; border: 1px solid #b4b4b4;"
        " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px;"
        " background: #e4e4e4; }"
        "QTabBar::tab:selected { background: #fbfbfb; }"
        "QTabBar::tab:!selected { margin-top: 2px; }"));
    const char* const captions[] = {"电机控制", "电机参数", "系统参数",  "PID 参数",
                                    "高级参数", "用户程序", "通用寄存器"};
    int number = 1;
    for (const char* caption : captions) {
        auto* page = new QWidget(pages);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(number++));
        pages->addTab(page, QString::fromUtf8(caption));
    }
    // The port's first open reads the parameters of the page in front (advanced).
    pages->setCurrentIndex(4);
    return pages;
}

}  // namespace app

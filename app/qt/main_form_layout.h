#pragma once

#include <initializer_list>

#include <QStringList>

class QTabWidget;
class QWidget;

namespace app {

// The areas of the main window's client area (702 x 587), at fixed positions with their
// form names and form texts.
void build_port_settings_group(QWidget& client);  // GroupBox3 "通讯设置"
void build_device_info_group(QWidget& client);    // GroupBox1 "设备信息"
void build_live_status_group(QWidget& client);    // GroupBox2 "实时信息"
void build_comm_data_group(QWidget& client);      // GroupBox4 "通讯数据"
// PageControl1 with TabSheet1..TabSheet7, opening on "高级参数".
QTabWidget* build_pages(QWidget& client);
void build_motor_control_page(QWidget& page);     // TabSheet1 "电机控制"
void build_motor_parameter_page(QWidget& page);   // TabSheet2 "电机参数"
void build_system_parameter_page(QWidget& page);  // TabSheet3 "系统参数"
void build_pid_page(QWidget& page);               // TabSheet4 "PID 参数"
void build_advanced_page(QWidget& page);          // TabSheet5 "高级参数"
void build_user_program_page(QWidget& page);      // TabSheet6 "用户程序"
void build_general_register_page(QWidget& page);  // TabSheet7 "通用寄存器"

[[nodiscard]] QStringList utf8_items(std::initializer_list<const char*> items);

}  // namespace app

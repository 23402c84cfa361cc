/*
 * Holds the form's wording in Chinese and English as constant tables and looks it up by control
 * name. kCaptions has single texts, kLists the item lists that change with the language, and
 * kFixedLists those that do not. In the second column of the first two, a row names the top-level
 * group box or tab page it belongs to, which for such a box or page is itself; the window title
 * and menu items have nullptr there, so readers of that column must allow it. SERVOCFG_VERSION has
 * to be a string literal, because it is joined to the title at compile time.
 */
#include "ui/language_tables.h"

#include <algorithm>

#include "servocfg_version.h"

namespace ui {
namespace {

using K = CaptionKind;
using A = AfterSwitch;

// Texts in quotes are exact: spaces, stray brackets and full-width colons included.
constexpr Caption kCaptions[] = {
    {"mainform", nullptr, K::WindowTitle, "电刷电机矢量控制器配置",
     "Configuration for FOC controller of BLDCM",
     "TKVD-40RQ无刷电机伺服控制板配置软件V" SERVOCFG_VERSION},
    {"N1", nullptr, K::MenuItem, "文件", "File"},
    {"N2", nullptr, K::MenuItem, "选项", "Option"},
    {"N3", nullptr, K::MenuItem, "关于", "About"},
    {"N4", nullptr, K::MenuItem, "加载备份参数", "Loading parameter"},
    {"N5", nullptr, K::MenuItem, "参数备份", "Backup parameters"},
    {"CompareWithBoard1", nullptr, K::MenuItem, "与设备比较…", "Compare with board…"},
    {"WriteAll1", nullptr, K::MenuItem, "写入全部参数…", "Write all parameters…"},
    {"BusMonitor1", nullptr, K::MenuItem, "通讯监视…", "Bus monitor…"},
    {"LivePlot1", nullptr, K::MenuItem, "实时曲线…", "Live plot…"},
    {"FindBoards1", nullptr, K::MenuItem, "查找设备…", "Find boards…"},
    {"GroupBox3", "GroupBox3", K::Group, "通讯设置", "communication setting"},
    {"Label2", "GroupBox3", K::Label, "串口号", "Serial port NO."},
    {"Label3", "GroupBox3", K::Label, "波特率", "Baud rate"},
    {"Label6", "GroupBox3", K::Label, "校验", "Check", "校 验"},
    {"Label4", "GroupBox3", K::Label, "设备地址", "Device address"},
    {"Label129", "GroupBox3", K::Label, "(1~255,0为广播)", "(1~255,0 Broadcast)"},
    {"line_set_by_gateway", "GroupBox3", K::Label, "网关设定串口参数", "The gateway sets the line"},
    {"GroupBox4", "GroupBox4", K::Group, "通讯数据", "communication data"},
    {"Label1", "GroupBox4", K::Label, "发送", "Send"},
    {"Label7", "GroupBox4", K::Label, "接收", "Receive"},
    {"GroupBox1", "GroupBox1", K::Group, "设备信息", "Device information"},
    {"Label8", "GroupBox1", K::Label, "设备标识号：", "device ID NO.："},
    {"Label9", "GroupBox1", K::Label, "固件版本：", "Firmware ver："},
    {"Label10", "GroupBox1", K::Label, "最大电流(A)：", "Max current(A)：", "额定电流(A)："},
    {"Button7", "GroupBox1", K::Button, "读取信息", "Read info"},
    {"GroupBox2", "GroupBox2", K::Group, "实时信息", "Real-time info"},
    {"Label13", "GroupBox2", K::Label, "电流(A)：", "Current(A)："},
    {"Label14", "GroupBox2", K::Label, "速度(RPM)：", "Speed(RPM)："},
    {"Label15", "GroupBox2", K::Label, "转动位置：", "Position："},
    {"Label17", "GroupBox2", K::Label, "完成状态：", "Completion sta："},
    {"Label18", "GroupBox2", K::Label, "IN1电压(mV)：", "IN1 volt(mV)：", "IN1 电压(mV)："},
    {"Label19", "GroupBox2", K::Label, "IN2电压(mV)：", "IN2 volt(mV)：", "IN2 电压(mV)："},
    {"Label20", "GroupBox2", K::Label, "IN3电压(mV)：", "IN3 volt(mV)：", "IN3 电压(mV)："},
    {"Label21", "GroupBox2", K::Label, "差分电压(mV)：", "Differen volt(mV)："},
    {"Label22", "GroupBox2", K::Label, "SQ1电平：", "SQ1 level：", "SQ1 电平："},
    {"Label23", "GroupBox2", K::Label, "SQ2电平)：", "SQ2 level)：", "SQ2 电平："},
    {"Label24", "GroupBox2", K::Label, "PWM占空比(%)：", "PWM duty(%)：", "PWM1 占空比(%)："},
    {"Label25", "GroupBox2", K::Label, "PWM频率(Hz)：", "PWM freq(Hz)：", "PWM1 频率(Hz)："},
    {"Label26", "GroupBox2", K::Label, "脉冲数：", "Pulse number："},
    {"Label27", "GroupBox2", K::Label, "异常状态：", "Error sta："},
    // The torque-reached caption: its English wording is this program's own.
    {"Label11", "GroupBox2", K::Label, "扭矩达到：", "Torque reached："},
    {"CheckBox1", "GroupBox2", K::CheckBox, "自动更新", "Auto update"},
    {"Button8", "GroupBox2", K::Button, "读取信息", "Read info"},
    {"Button15", "GroupBox2", K::Button, "位置清零", "reset position"},
    {"TabSheet1", "TabSheet1", K::PageTab, "电机控制", "Motor control"},
    {"Label49", "TabSheet1", K::Label, "目标速度(RPM)", "Target speed(RPM)", "目标速度(RPM) "},
    {"Label50", "TabSheet1", K::Label, "目标扭矩(mA)", "Target torque(mA)", "目标扭矩 (mA)"},
    {"Label51", "TabSheet1", K::Label, "目标位置", "Target position"},
    {"Label52", "TabSheet1", K::Label, "位置类型", "Position mode"},
    {"RadioGroup1", "TabSheet1", K::RadioGroup, "启动方式", "Start mode"},
    {"RadioGroup2", "TabSheet1", K::RadioGroup, "停止方式", "Stop mode"},
    {"RadioGroup3", "TabSheet1", K::RadioGroup, "测试方式", "Test mode"},
    {"Button1", "TabSheet1", K::Button, "启 动", "Start", "启  动"},
    {"Button4", "TabSheet1", K::Button, "停 止", "Stop", "停  止"},
    {"Button6", "TabSheet1", K::Button, "测 试", "Test", "测  试"},
    {"TabSheet2", "TabSheet2", K::PageTab, "电机参数", "Motor para"},
    {"Label53", "TabSheet2", K::Label, "额定电流(A)", "Rate current(A)"},
    {"Label54", "TabSheet2", K::Label, "最大负载电流(A)", "Max load current(A)"},
    {"Label57", "TabSheet2", K::Label, "默认转速(RPM)", "Default speed(RPM)"},
    {"Label59", "TabSheet2", K::Label, "最大转速(RPM)", "Max speed(RPM)"},
    {"Label58", "TabSheet2", K::Label, "默认加速加速度(RPM/S)", "Default acc acceleration(RPM/S)"},
    {"Label60", "TabSheet2", K::Label, "最大加速加速度(RPM/S)", "Max acc acceleration(RPM/S)"},
    {"Label61", "TabSheet2", K::Label, "默认减速加速度(RPM/S)", "Default dec acceleration(RPM/S)"},
    {"Label62", "TabSheet2", K::Label, "最大减速加速度(RPM/S)", "Max dec acceleration(RPM/S)"},
    {"Label63", "TabSheet2", K::Label, "位置控制允许误差", "Allowable error"},
    {"Label64", "TabSheet2", K::Label, "脉冲", "Pulse"},
    {"CheckBox9", "TabSheet2", K::CheckBox, "位置控制超调后进行校正", "Correction after overshoot"},
    {"Label65", "TabSheet2", K::Label, "电机极对数(对)", "Pole pairs(P)"},
    {"Label68", "TabSheet2", K::Label, "速度闭环方式", "Speed close-loop mode"},
    {"Label69", "TabSheet2", K::Label, "电机相序数据", "Phase data"},
    {"Label102", "TabSheet2", K::Label, "电机学习状态", "Phase state"},
    {"Label66", "TabSheet2", K::Label, "减速器减速比", "Ratio of reducer"},
    {"Label55", "TabSheet2", K::Label, "最小转速(RPM)", "Min Speed(RPM)"},
    {"Button9", "TabSheet2", K::Button, "读 取", "Read para", "读    取"},
    {"Button10", "TabSheet2", K::Button, "设 置", "Load para", "设    置"},
    {"Label56", "TabSheet2", K::Label, "过流关闭电流", "Over current", "过流关闭电流(A)"},
    {"TabSheet3", "TabSheet3", K::PageTab, "系统参数", "Systerm para"},
    {"Label70", "TabSheet3", K::Label, "限位触发极性", "Limited  polarity "},
    {"Label71", "TabSheet3", K::Label, "数字信号极性", "Digital signal polarity"},
    {"Label75", "TabSheet3", K::Label, "脉冲信号倍率", "Pulse signal gain"},
    {"Label77", "TabSheet3", K::Label, "逻辑电平阀值(mV)", "Logic level threshold(mV)"},
    {"Label76", "TabSheet3", K::Label, "模拟电压范围", "Analog volt range", "模拟信号范围"},
    {"Label80", "TabSheet3", K::Label, "模拟信号调整y=", "Analog signal adjusty="},
    {"Label83", "TabSheet3", K::Label, "比较电压死区(mV)", "Compare volt dead(mV)",
     "电压比较死区(mV)"},
    {"Label84", "TabSheet3", K::Label, "串口波特率", "Serial port baud rate"},
    {"Label86", "TabSheet3", K::Label, "通信中断", "Commu interruption"},
    {"Label88", "TabSheet3", K::Label, "秒制动", "S brake"},
    {"Label85", "TabSheet3", K::Label, "校验方式", "Check", "检验方式"},
    {"Label87", "TabSheet3", K::Label, "堵转", "Blocking"},
    {"Label89", "TabSheet3", K::Label, "毫秒停机", "mS stop"},
    {"Label132", "TabSheet3", K::Label, "运行模式", "Run mode"},
    {"Label133", "TabSheet3", K::Label, "控制方式", "Control style"},
    {"Label131", "TabSheet3", K::Label, "逻辑电平类型", "Logic level type"},
    {"Label130", "TabSheet3", K::Label, "设备地址", "Device ADD"},
    {"Button11", "TabSheet3", K::Button, "读 取", "Read para", "读    取"},
    {"Button12", "TabSheet3", K::Button, "设 置", "Load para", "设    置"},
    {"TabSheet4", "TabSheet4", K::PageTab, "PI 参数", "PI para", "PID 参数"},
    {"Label90", "TabSheet4", K::Label, "速度 PI 参数：", "Speed PI para："},
    {"Label93", "TabSheet4", K::Label, "D轴 PI 参数：", "D axis PI para："},
    {"Label96", "TabSheet4", K::Label, "Q轴(扭矩) PI 参数：", "Q axis PI para："},
    {"Label99", "TabSheet4", K::Label, "位置 PI 参数：", "Position PI para："},
    {"Button13", "TabSheet4", K::Button, "读 取", "Read para", "读    取"},
    {"Button14", "TabSheet4", K::Button, "设 置", "Load para", "设    置"},
    {"TabSheet5", "TabSheet5", K::PageTab, "高级参数", "Advanced para"},
    {"Label74", "TabSheet5", K::Label, "正转预设值", "Forward pre-value"},
    {"Label72", "TabSheet5", K::Label, "反转预设值", "Reverse pre-value"},
    {"Label104", "TabSheet5", K::Label, "复位模式", "Reset mode"},
    {"Label105", "TabSheet5", K::Label, "总行程", "Position rang"},
    {"Label110", "TabSheet5", K::Label, "脉冲", "Pulse"},
    {"Label109", "TabSheet5", K::Label, "复位速度", "Reset speed"},
    {"Label111", "TabSheet5", K::Label, "复位扭矩", "Reset torque"},
    {"CheckBox10", "TabSheet5", K::CheckBox, "限位后重新复位", "Reset after limit"},
    {"Label113", "TabSheet5", K::Label, "输入误差范围", "Input error range"},
    {"Button18", "TabSheet5", K::Button, "读 取", "Read para", "读    取"},
    {"Button19", "TabSheet5", K::Button, "设 置", "Load para", "设    置"},
    {"TabSheet6", "TabSheet6", K::PageTab, "自定义过程", "Custom process", "用户程序"},
    {"GroupBox8", "TabSheet6", K::Group, "当前程序", "Current process"},
    {"Label107", "TabSheet6", K::Label, "程序版本：", "Program version："},
    {"Label116", "TabSheet6", K::Label, "过程步骤总数：", "Total steps："},
    {"Button20", "TabSheet6", K::Button, "读取信息", "Read info"},
    {"GroupBox7", "TabSheet6", K::Group, "下载程序", "Load program"},
    {"Label118", "TabSheet6", K::Label, "程序路径", "Program path"},
    {"Label119", "TabSheet6", K::Label, "程序信息", "Program info"},
    {"Button21", "TabSheet6", K::Button, "浏 览", "Browse", "浏  览"},
    {"Button22", "TabSheet6", K::Button, "下 载", "Load", "下  载"},
    {"CheckBox11", "TabSheet6", K::CheckBox, "下载后校验", "Verify after download"},
    {"TabSheet7", "TabSheet7", K::PageTab, "通用寄存器", "Gener register"},
    {"Label5", "TabSheet7", K::Label, "寄存器1", "Register1"},
    {"Label120", "TabSheet7", K::Label, "寄存器2", "Register2"},
    {"Label121", "TabSheet7", K::Label, "寄存器3", "Register3"},
    {"Label122", "TabSheet7", K::Label, "寄存器4", "Register4"},
    {"Label123", "TabSheet7", K::Label, "寄存器5", "Register5"},
    {"Label124", "TabSheet7", K::Label, "寄存器6", "Register6"},
    {"Label125", "TabSheet7", K::Label, "寄存器7", "Register7"},
    {"Label126", "TabSheet7", K::Label, "寄存器8", "Register8"},
    {"Label127", "TabSheet7", K::Label, "起始寄存器", "Start register"},
    {"Label128", "TabSheet7", K::Label, "数量", "NO."},
    {"Button2", "TabSheet7", K::Button, "读 取", "Read para", "读    取"},
    {"Button3", "TabSheet7", K::Button, "设 置", "Load para", "设    置"},
};

// In these arrays an item's position is its index in the control, so the same position must mean
// the same thing in each language: index 1 is even parity with one stop bit in both of these.
// Insert or reorder items in all spellings of a list together, or a selection kept by index would
// change its meaning when the language changes.
constexpr const char* kComboBox5Zh[] = {"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"};
constexpr const char* kComboBox5En[] = {"none+1stop", "even+1stop", "odd+1stop", "none+2stop"};
constexpr const char* kComboBox3Zh[] = {"绝对位置", "相对位置"};
constexpr const char* kComboBox3En[] = {"Absolute position", "Relative position"};
// Close to the first three items of ComboBox17 but not the same text: the torque item uses another
// Chinese word, and the English there says "closed-loop". The two lists therefore need their own
// arrays.
constexpr const char* kRadioGroup1Zh[] = {"速度闭环", "扭矩闭环", "位置闭环"};
constexpr const char* kRadioGroup1En[] = {"Speed close-loop", "Torque close-loop",
                                          "Position close-loop"};
constexpr const char* kRadioGroup2Zh[] = {"正常停止", "紧急停止", "自由停止"};
constexpr const char* kRadioGroup2En[] = {"Normal stop", "Emergency stop", "Free stop"};
constexpr const char* kRadioGroup3Zh[] = {"取 消", "复 位", "行程学习", "相序学习"};
constexpr const char* kRadioGroup3En[] = {"Cancel", "Reset", "Distance learning", "Phase learning"};
// A third spelling of the same four items. Only the first two differ from the Chinese list, with
// two spaces between the characters instead of one, so a comparison by text has to know which
// spelling is on show, while the index is the same in both.
constexpr const char* kRadioGroup3Form[] = {"取  消", "复  位", "行程学习", "相序学习"};
constexpr const char* kComboBox4Zh[] = {"单速度闭环", "速度电流双闭环"};
constexpr const char* kComboBox4En[] = {"Single speed", "Current and Speed"};
constexpr const char* kComboBox8Zh[] = {"未学习", "已学习"};
constexpr const char* kComboBox8En[] = {"Unlearned", "Learned"};
// ComboBox6 and ComboBox7 agree only at positions 0 and 1, low level and high level. Position 2
// disables the limit here but is the falling edge in ComboBox7, so an index from one list must not
// be read with the other.
constexpr const char* kComboBox6Zh[] = {"低电平/闭合", "高电平/断开", "禁用限位"};
constexpr const char* kComboBox6En[] = {"Low level/ON", "High level/OFF", "Forbidden"};
constexpr const char* kComboBox7Zh[] = {"低电平/闭合", "高电平/断开", "下降沿/闭合瞬间",
                                        "上升沿/断开瞬间"};
constexpr const char* kComboBox7En[] = {"Low level/ON", "High level/OFF", "Falling/Closing",
                                        "Rising/Opening"};
// The same four texts in the same order as ComboBox5, held separately: a change of wording or
// order in one does not reach the other.
constexpr const char* kComboBox12Zh[] = {"无+1停止位", "偶+1停止位", "奇+1停止位", "无+2停止位"};
constexpr const char* kComboBox12En[] = {"none+1stop", "even+1stop", "odd+1stop", "none+2stop"};
// The three spellings of this list differ in length. Positions 0 to 2 agree in all of them,
// position 3 (user program) exists in the Chinese and English lists, and positions 4 and 5 exist
// in the Chinese list alone. Check an index against the list actually in the control, not against
// one of the others.
constexpr const char* kComboBox17Zh[] = {"速度闭环", "力矩闭环", "位置闭环",
                                         "用户程序", "相序学习", "行程学习"};
constexpr const char* kComboBox17En[] = {"Speed closed-loop", "Torque closed-loop",
                                         "Position closed-loop", "User program"};
constexpr const char* kComboBox17Form[] = {"速度闭环", "力矩闭环", "位置闭环"};
// The Chinese, English and third spellings break their lines after three, four and five items, so
// match them by counting positions, not by comparing rows. Index 7, for example, is the PWM signal
// in all three.
constexpr const char* kComboBox18Zh[] = {"单电位器",       "双电位器独立", "双电位器协同",
                                         "单模拟信号",     "差分模拟信号", "双模拟信号独立",
                                         "双模拟信号协同", "PWM信号",      "频率信号",
                                         "脉冲信号",       "预设单信号",   "预设双信号"};
constexpr const char* kComboBox18En[] = {
    "One RP",           "One RP alone", "Two RP coordination", "One AS",
    "Differential AS",  "Two AS alone", "Two AS coordination", "PWM signal",
    "Frequency signal", "Pulse signal", "Preset S signal",     "Preset D signal"};
// The first twelve items repeat the Chinese list in the same order. The thirteenth, index 12, has
// no counterpart in the Chinese or English list.
constexpr const char* kComboBox18Form[] = {
    "单电位器",       "双电位器独立",   "双电位器协同", "单模拟信号", "差分模拟信号",
    "双模拟信号独立", "双模拟信号协同", "PWM信号",      "频率信号",   "脉冲信号",
    "预设单信号",     "预设双信号",     "遥感PWM"};
constexpr const char* kComboBox16Zh[] = {"开关量", "逻辑电平"};
constexpr const char* kComboBox16En[] = {"Switch", "Logic level"};
constexpr const char* kComboBox13Zh[] = {"不复位", "SQ1复位", "SQ2复位", "正向堵转复位",
                                         "反向堵转复位"};
constexpr const char* kComboBox13En[] = {"nothing", "SQ1 reset", "SQ2 reset", "For_block reset",
                                         "Rev_block_reset"};
// Positions 0 to 4 match the Chinese list; positions 5 and 6, the two travel-learning items, exist
// only in this spelling.
constexpr const char* kComboBox13Form[] = {
    "不复位", "SQ1复位", "SQ2复位", "正向堵转复位", "反向堵转复位", "限位行程学习", "堵转行程学习"};

// Each row ties a control to its Chinese, English and third spelling; an empty span in the fifth
// place means the list has no third one. The spans take their lengths from the arrays, so a new
// item needs no count changed here. The last column is needed because replacing a list's items
// leaves nothing selected (ControlUpdate::Kind::Items), so whoever refills a list has to know
// which item to select afterwards. The TabSheet1 rows use A::FirstItem, the others A::KeepIndex.
constexpr ItemList kLists[] = {
    {"ComboBox5", "GroupBox3", kComboBox5Zh, kComboBox5En, {}, A::KeepIndex},
    {"ComboBox3", "TabSheet1", kComboBox3Zh, kComboBox3En, {}, A::FirstItem},
    {"RadioGroup1", "TabSheet1", kRadioGroup1Zh, kRadioGroup1En, {}, A::FirstItem},
    {"RadioGroup2", "TabSheet1", kRadioGroup2Zh, kRadioGroup2En, {}, A::FirstItem},
    {"RadioGroup3", "TabSheet1", kRadioGroup3Zh, kRadioGroup3En, kRadioGroup3Form, A::FirstItem},
    {"ComboBox4", "TabSheet2", kComboBox4Zh, kComboBox4En, {}, A::KeepIndex},
    {"ComboBox8", "TabSheet2", kComboBox8Zh, kComboBox8En, {}, A::KeepIndex},
    {"ComboBox6", "TabSheet3", kComboBox6Zh, kComboBox6En, {}, A::KeepIndex},
    {"ComboBox7", "TabSheet3", kComboBox7Zh, kComboBox7En, {}, A::KeepIndex},
    {"ComboBox12", "TabSheet3", kComboBox12Zh, kComboBox12En, {}, A::KeepIndex},
    {"ComboBox17", "TabSheet3", kComboBox17Zh, kComboBox17En, kComboBox17Form, A::KeepIndex},
    {"ComboBox18", "TabSheet3", kComboBox18Zh, kComboBox18En, kComboBox18Form, A::KeepIndex},
    {"ComboBox16", "TabSheet3", kComboBox16Zh, kComboBox16En, {}, A::KeepIndex},
    {"ComboBox13", "TabSheet5", kComboBox13Zh, kComboBox13En, kComboBox13Form, A::KeepIndex},
};

}  // namespace

// Lists that read the same in both languages: no switch refills them.
constexpr const char* kComboBox9[] = {"不输出",       "长输出",   "位置完成信号",
                                      "故障信号",     "FG信号",   "停机信号",
                                      "扭矩达到信号", "用户编程", "通讯控制"};
// The position stands for the rate, so the order matters as much as the text: index 3 is 57600.
// These are texts, and a caller that needs the number has to convert it.
constexpr const char* kComboBox11[] = {"9600", "19200", "38400", "57600", "115200"};
// The wording stays Chinese when the form is in English, since nothing here offers a second
// spelling.
constexpr const char* kComboBox21[] = {"方波驱动", "FOC驱动"};

// Refers to its items without owning them, so they must be arrays that live as long as the
// program, like the ones above. The type is outside the unnamed namespace, so its name is visible
// to the linker as ui::FixedList and must not be defined differently elsewhere.
struct FixedList {
    const char* control;
    std::span<const char* const> items;
};
// None of these controls has a row in kLists. Keep it so: a list that gains a translation moves
// there, with an array for each language, and leaves this table.
constexpr FixedList kFixedLists[] = {
    {"ComboBox9", kComboBox9},
    {"ComboBox11", kComboBox11},
    {"ComboBox21", kComboBox21},
};

// The span covers the whole table in the order written. The table is a compile-time constant, so
// it is ready even for code that runs during static initialisation, and the span and pointers into
// it stay valid until the program ends.
std::span<const Caption> caption_table() {
    return kCaptions;
}

// Covers only the lists that have a text for each language; the items of ComboBox9, ComboBox11 and
// ComboBox21 come from fixed_list_items.
std::span<const ItemList> list_table() {
    return kLists;
}

// Compares the characters of the name, case included, row by row from the top, so if a name were
// entered twice the first row would win. Returns nullptr for an unknown name, which callers must
// test: field_caption_text does, and falls back to the field's own name.
const Caption* find_caption(std::string_view control) {
    // std::begin of a plain array is a pointer, so the iterator found can be returned as the row's
    // address. Another container type for the table could break that.
    const auto* it = std::find_if(std::begin(kCaptions), std::end(kCaptions),
                                  [&](const Caption& row) { return row.control == control; });
    return it == std::end(kCaptions) ? nullptr : it;
}

// Returns nullptr for a fixed list as well as for an unknown control: "ComboBox11" is not found
// here although fixed_list_items knows it. A null result therefore does not prove that the control
// has no items.
const ItemList* find_list(std::string_view control) {
    const auto* it = std::find_if(std::begin(kLists), std::end(kLists),
                                  [&](const ItemList& row) { return row.control == control; });
    return it == std::end(kLists) ? nullptr : it;
}

// The counterpart of find_list for the fixed lists. The span is returned by value, but it still
// refers to the constant arrays, so it outlives the call.
std::span<const char* const> fixed_list_items(std::string_view control) {
    for (const FixedList& row : kFixedLists) {
        // One side is a string_view, so this compares text and not addresses, although row.control
        // is a plain pointer.
        if (row.control == control)
            return row.items;
    }
    // An empty span means the control has no row in this table, as each row there has items. A
    // translated list such as ComboBox5 also ends here.
    return {};
}

}  // namespace ui

/*
 * Holds a fixed table that pairs a control's name with a Chinese and an English caption, and hands
 * it out whole or one row at a time. The rows are grouped as motor, system, advanced and PID
 * parameters, and a walk over the table meets them in that order. The control's name is the key,
 * so it has to be spelled exactly as the page fields spell it. The table is constant and lives as
 * long as the program, so callers can keep what they get and read it from several threads without
 * a lock.
 */
#include "device/field_captions.h"

#include <algorithm>
#include <iterator>

namespace {

// clang-format off
constexpr FieldCaption kCaptions[] = {
    // motor parameters
    {"Edit6",      {"额定电流(A)", "Rate current(A)"}},
    {"Edit7",      {"最大负载电流(A)", "Max load current(A)"}},
    {"Edit18",     {"减速器减速比", "Ratio of reducer"}},
    {"Edit10",     {"默认转速(RPM)", "Default speed(RPM)"}},
    {"Edit12",     {"最大转速(RPM)", "Max speed(RPM)"}},
    {"Edit11",     {"默认加速加速度(RPM/S)", "Default acc acceleration(RPM/S)"}},
    {"Edit13",     {"最大加速加速度(RPM/S)", "Max acc acceleration(RPM/S)"}},
    {"Edit14",     {"默认减速加速度(RPM/S)", "Default dec acceleration(RPM/S)"}},
    {"Edit15",     {"最大减速加速度(RPM/S)", "Max dec acceleration(RPM/S)"}},
    {"Edit16",     {"位置控制允许误差(脉冲)", "Allowable error(Pulse)"}},
    {"CheckBox9",  {"位置控制超调后进行校正", "Correction after overshoot"}},
    {"Edit17",     {"电机极对数(对)", "Pole pairs(P)"}},
    {"ComboBox4",  {"速度闭环方式", "Speed close-loop mode"}},
    {"Edit37",     {"电机相序数据", "Phase data"}},
    {"ComboBox8",  {"电机学习状态", "Phase state"}},
    {"Edit8",      {"最小转速(RPM)", "Min Speed(RPM)"}},
    {"Edit9",      {"过流关闭电流(A)", "Over current(A)"}},
    // system parameters
    {"ComboBox6",  {"限位触发极性", "Limited polarity"}},
    {"ComboBox7",  {"数字信号极性", "Digital signal polarity"}},
    {"Edit20",     {"脉冲信号倍率", "Pulse signal gain"}},
    {"Edit22",     {"模拟信号范围下限(mV)", "Analog volt range low(mV)"}},
    {"Edit23",     {"模拟信号范围上限(mV)", "Analog volt range high(mV)"}},
    {"Edit21",     {"逻辑电平阀值(mV)", "Logic level threshold(mV)"}},
    {"Edit24",     {"模拟信号调整系数", "Analog signal adjust factor"}},
    {"Edit25",     {"模拟信号调整偏移(mV)", "Analog signal adjust offset(mV)"}},
    {"Edit26",     {"比较电压死区(mV)", "Compare volt dead(mV)"}},
    {"ComboBox11", {"串口波特率", "Serial port baud rate"}},
    {"ComboBox12", {"校验方式", "Check"}},
    {"Edit27",     {"通信中断制动(秒)", "Commu interruption brake(S)"}},
    {"Edit28",     {"堵转停机(毫秒)", "Blocking stop(mS)"}},
    {"ComboBox9",  {"OUT1输出方式", "OUT1 output mode"}},
    {"ComboBox17", {"运行模式", "Run mode"}},
    {"ComboBox18", {"控制方式", "Control style"}},
    {"ComboBox16", {"逻辑电平类型", "Logic level type"}},
    {"Edit53",     {"设备地址", "Device ADD"}},
    // advanced parameters
    {"ComboBox13", {"复位模式", "Reset mode"}},
    {"Edit41",     {"总行程(脉冲)", "Position rang(Pulse)"}},
    {"Edit39",     {"复位速度(RPM)", "Reset speed(RPM)"}},
    {"Edit42",     {"复位扭矩(mA)", "Reset torque(mA)"}},
    {"Edit43",     {"输入误差范围(%)", "Input error range(%)"}},
    {"CheckBox10", {"限位后重新复位", "Reset after limit"}},
    {"CheckBox2",  {"掉电位置记忆", "Position memory at power-off"}},
    {"Edit19",     {"正转预设值", "Forward pre-value"}},
    {"Edit38",     {"反转预设值", "Reverse pre-value"}},
    {"ComboBox21", {"驱动模式", "Drive mode"}},
    {"Edit56",     {"扭矩信号输出值(mA)", "Torque signal output(mA)"}},
    {"Edit64",     {"锁相电流(mA)", "Phase lock current(mA)"}},
    // PID gains
    {"Edit29",     {"速度 PI 参数 Kp", "Speed PI Kp"}},
    {"Edit30",     {"速度 PI 参数 Ki", "Speed PI Ki"}},
    {"Edit57",     {"速度 PI 参数 Kd", "Speed PI Kd"}},
    {"Edit31",     {"D轴 PI 参数 Kp", "D axis PI Kp"}},
    {"Edit32",     {"D轴 PI 参数 Ki", "D axis PI Ki"}},
    {"Edit58",     {"D轴 PI 参数 Kd", "D axis PI Kd"}},
    {"Edit33",     {"Q轴(扭矩) PI 参数 Kp", "Q axis PI Kp"}},
    {"Edit34",     {"Q轴(扭矩) PI 参数 Ki", "Q axis PI Ki"}},
    {"Edit62",     {"Q轴(扭矩) PI 参数 Kd", "Q axis PI Kd"}},
    {"Edit35",     {"位置 PI 参数 Kp", "Position PI Kp"}},
    {"Edit36",     {"位置 PI 参数 Ki", "Position PI Ki"}},
    {"Edit63",     {"位置 PI 参数 Kd", "Position PI Kd"}},
};
// clang-format on

}  // namespace

// The span views the table itself, with no copy made. A new row is therefore included without a
// count to adjust, and moving a row changes the order in which callers see it.
std::span<const FieldCaption> field_captions() {
    return kCaptions;
}

// The search is exact and case-sensitive: "Edit6" finds the rated current, "edit6" finds nothing.
// FieldRule::caption relies on the null result to fall back to a register number or to the
// control's own name.
const FieldCaption* find_field_caption(std::string_view field) {
    // A linear scan from the top, so if a name were entered twice, the upper row would win and the
    // lower one would never be found.
    const auto* it = std::find_if(std::begin(kCaptions), std::end(kCaptions),
                                  [&](const FieldCaption& row) { return row.field == field; });
    // The end of the array is not a row and must not reach the caller, so a miss becomes nullptr.
    // A hit is a pointer into the table, which the caller must not free.
    return it == std::end(kCaptions) ? nullptr : it;
}

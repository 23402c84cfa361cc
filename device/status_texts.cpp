/*
 * Maps the board's numeric fault code to a text in two languages, using the code as the table
 * index.
 */
#include "device/status_texts.h"

#include <array>

namespace {

constexpr std::array<ui::Text, 14> kFaults = {{
    {"无", "none"},
    {"堵转停机", "Block stop"},
    {"相序未学习", "phase not study"},
    {"相位异常", "Phase err"},
    {"相过流", "Lack phase"},
    {"母线过流", "Overcurrent"},
    {"电压过高", "Overvoltage"},
    {"电压过低", "Low volt"},
    {"学习异常", "Learning err"},
    {"过载异常", "Overload"},
    {"485通信中断", "Comm interrup"},
    {"CAN通信异常", "Lack phase"},
    {"母线电压过高", "Bus voltage hight"},
    {"温度过高", "High TEMP"},
}};

constexpr ui::Text kUnknownFault{"未知异常", "Unknow err"};

}  // namespace

// Codes 0 to 13 have entries; 14 and above give kUnknownFault. The reference stays valid
// throughout the run.
const ui::Text& fault_text(std::uint16_t code) {
    return code < kFaults.size() ? kFaults[code] : kUnknownFault;
}

/*
 * Holds the search window's texts as constants, each a pair with Chinese first and English second.
 * Some are printf-style formats, and both languages of a pair must keep the same conversions in
 * the same order, since one set of arguments has to fit either. kProgress takes three std::size_t
 * values and then two C strings, so its English text could read "Asked 25 of 4940, 1 board(s)
 * found (9600, none)".
 */
#pragma once

#include "ui/message_box.h"

// The texts of the search for boards ("查找设备…"), in both languages.
namespace app::scan_texts {

inline constexpr ui::Text kTitle{"查找设备", "Find boards"};
inline constexpr ui::Text kFrom{"起始地址", "From address"};
inline constexpr ui::Text kTo{"结束地址", "To address"};
inline constexpr ui::Text kEveryLine{"尝试所有波特率和校验", "Try every baud rate and framing"};
inline constexpr ui::Text kStopAtFirst{"找到第一个就停止", "Stop at the first board found"};
inline constexpr ui::Text kStart{"开始查找", "Start"};
inline constexpr ui::Text kStop{"停止", "Stop"};
inline constexpr ui::Text kPick{"使用所选设备", "Use this board"};
inline constexpr ui::Text kClose{"关闭", "Close"};
inline constexpr ui::Text kAddress{"地址", "Address"};
inline constexpr ui::Text kBaud{"波特率", "Baud rate"};
inline constexpr ui::Text kFraming{"校验", "Check"};
inline constexpr ui::Text kDeviceId{"设备标识号", "Device ID"};
inline constexpr ui::Text kFirmware{"固件版本", "Firmware"};
inline constexpr ui::Text kRatedCurrent{"额定电流(A)", "Rated current(A)"};
// A board that answered with an exception instead of its identity.
inline constexpr ui::Text kNoIdentity{"（未回复标识）", "(no identity)"};

inline constexpr ui::Text kIdle{"选择地址范围后开始查找。", "Choose the addresses, then start."};
// Progress: "%zu / %zu", the boards found so far, the setting being tried.
inline constexpr ui::Text kProgress{"已查询 %zu / %zu，找到 %zu 个设备（%s，%s）",
                                    "Asked %zu of %zu, %zu board(s) found (%s, %s)"};
// Takes one std::size_t, the number of boards found, as do kStopped and kPortClosed.
inline constexpr ui::Text kFinished{"查找完成：找到 %zu 个设备。",
                                    "Search done: %zu board(s) found."};
inline constexpr ui::Text kStopped{"查找已停止：找到 %zu 个设备。",
                                   "Search stopped: %zu board(s) found."};
// Has no conversion, unlike the other closing texts: the count is already in the words.
inline constexpr ui::Text kFirstFound{"找到第一个设备，查找已停止。",
                                      "The first board was found, the search stopped."};
inline constexpr ui::Text kPortClosed{
    "串口已关闭，查找结束：找到 %zu 个设备。",
    "The serial port was closed, the search ended: %zu board(s) found."};

}  // namespace app::scan_texts

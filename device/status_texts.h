/*
 * Compile-time captions for the status group, each a Chinese and English pair in that order, next
 * to the lookup that gives the text for a 16-bit fault code.
 */
#pragma once

#include <cstdint>

#include "ui/message_box.h"

// Texts of the live status group, in both languages.
[[nodiscard]] const ui::Text& fault_text(std::uint16_t code);

inline constexpr ui::Text kComplete{"完成", "Complete"};
inline constexpr ui::Text kIncomplete{"未完成", "Incomplete"};
inline constexpr ui::Text kLevelHigh{"高", "Hight"};
inline constexpr ui::Text kLevelLow{"低", "Low"};
inline constexpr ui::Text kTorqueReached{"达到", "Reached"};
inline constexpr ui::Text kTorqueNotReached{"未达到", "NOT Reached"};
inline constexpr ui::Text kCommInterrupted{"通信中断", "Comm interrup"};

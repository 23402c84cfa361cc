/*
 * Keeps the bus monitor's wording as compile-time constants, each pairing the Chinese text with
 * the English one in that order. Entries of the arrays carry no key, so their position is their
 * only identity: reordering or inserting one must be matched wherever the array is indexed.
 */
#pragma once

#include <array>

#include "ui/message_box.h"

// Every text of the bus monitor window, in both languages.
namespace monitor::texts {

inline constexpr ui::Text kTitle{"通讯监视", "Bus monitor"};

// The two time headings promise milliseconds while MonitorRow holds microseconds, so values need
// dividing by 1000 to fit them. An eighth entry does not compile until the array size is raised.
inline constexpr std::array<ui::Text, 7> kColumns{{
    {"时间 (ms)", "Time (ms)"},
    {"方向", "Dir."},
    {"地址", "Address"},
    {"功能码", "Function"},
    {"内容", "Summary"},
    {"字节", "Bytes"},
    {"往返 (ms)", "Round trip (ms)"},
}};

inline constexpr ui::Text kPause{"暂停", "Pause"};
inline constexpr ui::Text kClear{"清除", "Clear"};
inline constexpr ui::Text kFilter{"筛选", "Filter"};
inline constexpr ui::Text kFollow{"跟随最新", "Follow latest"};
inline constexpr ui::Text kExport{"导出 CSV…", "Export CSV…"};
inline constexpr ui::Text kReset{"统计清零", "Reset figures"};
inline constexpr ui::Text kFigures{"线路统计", "Line figures"};
// The bar separates the description from the file pattern, so a translation may change only the
// part before it.
inline constexpr ui::Text kCsvFilter{"CSV 文件 (*.csv)|*.csv", "CSV files (*.csv)|*.csv"};
inline constexpr ui::Text kExportFailed{"导出失败！", "Export failed!"};

// The kinds the filter offers, in its order.
inline constexpr std::array<ui::Text, 7> kFilterKinds{{
    {"请求与广播", "Requests and broadcasts"},
    {"应答", "Replies"},
    {"异常", "Exceptions"},
    {"CRC 错误", "CRC errors"},
    {"超时", "Time-outs"},
    {"丢弃的字节", "Discarded bytes"},
    {"串口打开与关闭", "Port opened and closed"},
}};

// The figures' names, in the panel's order.
inline constexpr std::array<ui::Text, 9> kFigureNames{{
    {"请求", "Requests"},
    {"应答", "Replies"},
    {"超时", "Time-outs"},
    {"CRC 错误", "CRC errors"},
    {"异常", "Exceptions"},
    {"丢弃字节", "Bytes discarded"},
    {"往返 p50 (ms)", "Round trip p50 (ms)"},
    {"往返 p99 (ms)", "Round trip p99 (ms)"},
    {"往返最大 (ms)", "Round trip max (ms)"},
}};

inline constexpr ui::Text kPausedNote{"已暂停", "Paused"};
inline constexpr ui::Text kRowsNote{"行", "rows"};
inline constexpr ui::Text kLostNote{"未能记录", "not recorded"};

}  // namespace monitor::texts

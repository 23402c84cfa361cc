#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "monitor/monitor_row.h"

namespace monitor {

// The texts of the monitor's columns for a recorded event, in the language in force.
[[nodiscard]] std::string kind_name(FrameEvent::Kind kind, bool english);
// "→" for what was sent, "←" for what was received, empty for the rest.
[[nodiscard]] std::string direction(const MonitorRow& row);
// What the bytes say, decoded: "读 64..82 (19)", "写 160..183", "异常 02 非法数据地址", "超时",
// "丢弃 7 字节", ...
[[nodiscard]] std::string summary(const MonitorRow& row, std::span<const std::uint8_t> bytes,
                                  bool english);
// Why bytes were discarded; empty for other events.
[[nodiscard]] std::string discard_reason(FrameEvent::Discard why, bool english);
// The standard name of a Modbus exception code; empty for codes without one.
[[nodiscard]] std::string exception_name(std::uint8_t code, bool english);
// The slave address and function columns: from the frame for what was on the wire, from the
// request for a time-out; empty where there is none.
[[nodiscard]] std::string address_text(const MonitorRow& row, std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string function_text(const MonitorRow& row, std::span<const std::uint8_t> bytes);

}  // namespace monitor

#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "monitor/event_log.h"

namespace monitor {

// One CSV field: quoted, with quotes doubled, when it holds a comma, a quote or a line break.
[[nodiscard]] std::string csv_field(std::string_view text);
// "2026-12-16T14:47:40.123456Z": UTC, microseconds.
[[nodiscard]] std::string iso8601_utc(std::int64_t wall_us);
// Milliseconds with three decimals, "." whatever the locale.
[[nodiscard]] std::string millis_text(std::int64_t us);
// Upper-case hex bytes separated by spaces.
[[nodiscard]] std::string hex_bytes(std::span<const std::uint8_t> bytes);

// The log as CSV, UTF-8: one header line, then one line per row, oldest first. Relative
// times count from origin_us.
void write_csv(std::ostream& out, const EventLog& log, std::int64_t origin_us, bool english);

}  // namespace monitor

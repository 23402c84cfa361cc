#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "link/line_timing.h"

namespace plot {

// What one character costs on the line: the link's line time.
using LineSettings = LineTiming;

// The line as the port layer's codes give it (see LineTiming::of).
[[nodiscard]] inline LineSettings line_settings_of(std::uint16_t baud_code, int mode_word) {
    return LineTiming::of(baud_code, mode_word);
}

// The shortest time a read of `registers` holding registers takes from the first bit of the
// request to the last bit of its reply: both frames on the wire (8 bytes out, 5 + 2 per
// register back), the silence of 3.5 characters that ends each frame (1.75 ms above
// 19200 baud, as Modbus RTU fixes it), and kTurnaround for the board to answer and for the
// tool to take the reply on its 10 ms tick.
inline constexpr std::chrono::milliseconds kTurnaround{10};
[[nodiscard]] std::chrono::microseconds register_read_time(const LineSettings& line, int registers);

// The sampling intervals the plot offers, slowest first.
inline constexpr std::array<std::chrono::milliseconds, 5> kSampleIntervals{
    std::chrono::milliseconds(1000), std::chrono::milliseconds(500), std::chrono::milliseconds(200),
    std::chrono::milliseconds(100), std::chrono::milliseconds(50)};

// The intervals longer than a status read takes on this line, slowest first. 1 s is always
// among them: the tool reads once a second on every line.
[[nodiscard]] std::vector<std::chrono::milliseconds> offered_intervals(const LineSettings& line);

}  // namespace plot

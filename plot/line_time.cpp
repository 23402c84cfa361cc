/*
 * Estimates how long one register read occupies the line, and uses that to drop sampling intervals
 * too short for it.
 */
#include "plot/line_time.h"

#include <algorithm>

#include "device/live_status_group.h"

namespace plot {

std::chrono::microseconds register_read_time(const LineSettings& line, int registers) {
    using std::chrono::microseconds;
    const int request_bytes = 8;
    const int reply_bytes = 5 + 2 * registers;
    const double bit_us = 1e6 / line.baud;
    const double char_us = bit_us * line.bits_per_character;
    const double frames_us = (request_bytes + reply_bytes) * char_us;
    const double silence_us = line.baud > 19200 ? 1750.0 : 3.5 * char_us;
    // Ten registers at 9600 baud and 10 bits per character: 33 characters plus 7 of silence take
    // 41,667 µs, or 51,667 µs with the turnaround.
    const double total = frames_us + 2 * silence_us;
    return microseconds(static_cast<std::int64_t>(total + 0.999)) + kTurnaround;
}

std::vector<std::chrono::milliseconds> offered_intervals(const LineSettings& line) {
    const auto floor = register_read_time(line, LiveStatusGroup::kStatusCount);
    std::vector<std::chrono::milliseconds> offered;
    for (const auto interval : kSampleIntervals) {
        // The slowest interval is kept unconditionally, so the list is never empty.
        if (interval > floor || interval == kSampleIntervals.front())
            offered.push_back(interval);
    }
    return offered;
}

}  // namespace plot

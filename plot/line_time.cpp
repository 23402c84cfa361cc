#include "plot/line_time.h"

#include <algorithm>

#include "device/live_status_group.h"

namespace plot {

LineSettings line_settings_of(std::uint16_t baud_code, int mode_word) {
    constexpr std::array<int, 5> kBauds{9600, 19200, 38400, 57600, 115200};
    const int index = baud_code >= 12 && baud_code <= 16 ? baud_code - 12 : 0;
    const int data_bits = 5 + (mode_word & 0x3);
    const int parity_bits = (mode_word & 0x8) != 0 ? 1 : 0;
    const int stop_bits = (mode_word & 0x4) != 0 ? 2 : 1;
    return {kBauds[static_cast<std::size_t>(index)], 1 + data_bits + parity_bits + stop_bits};
}

std::chrono::microseconds register_read_time(const LineSettings& line, int registers) {
    using std::chrono::microseconds;
    const int request_bytes = 8;
    const int reply_bytes = 5 + 2 * registers;
    const double bit_us = 1e6 / line.baud;
    const double char_us = bit_us * line.bits_per_character;
    const double frames_us = (request_bytes + reply_bytes) * char_us;
    const double silence_us = line.baud > 19200 ? 1750.0 : 3.5 * char_us;
    const double total = frames_us + 2 * silence_us;
    return microseconds(static_cast<std::int64_t>(total + 0.999)) + kTurnaround;
}

std::vector<std::chrono::milliseconds> offered_intervals(const LineSettings& line) {
    const auto floor = register_read_time(line, LiveStatusGroup::kStatusCount);
    std::vector<std::chrono::milliseconds> offered;
    for (const auto interval : kSampleIntervals) {
        if (interval > floor || interval == kSampleIntervals.front())
            offered.push_back(interval);
    }
    return offered;
}

}  // namespace plot

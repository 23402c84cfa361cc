#include "app/scan_plan.h"

#include <algorithm>

#include "plot/line_time.h"

namespace app {
namespace {

// Mode words of ComboBox5's framings: 8 data bits; none, even, odd parity; two stop bits.
constexpr int kModeWords[ScanPlan::kFramingEntries] = {3, 27, 11, 7};

// The identity read: 8 bytes out, 5 + 2 x 5 back.
constexpr int kRequestBytes = 8;
constexpr int kReplyBytes = 15;

std::chrono::microseconds line_time(LineChoice line, int bytes) {
    const auto settings =
        plot::line_settings_of(ScanPlan::baud_code(line), ScanPlan::mode_word(line));
    const long long bits = static_cast<long long>(bytes) * settings.bits_per_character;
    return std::chrono::microseconds((bits * 1'000'000 + settings.baud - 1) / settings.baud);
}

std::chrono::milliseconds whole_ticks(std::chrono::microseconds time) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(time);
    return std::chrono::milliseconds((ms.count() + 9) / 10 * 10);
}

}  // namespace

ScanPlan::ScanPlan(int first, int last, LineChoice in_force, bool every_line) {
    first = std::clamp(first, kFirstAddress, kLastAddress);
    last = std::clamp(last, kFirstAddress, kLastAddress);
    first_ = std::min(first, last);
    last_ = std::max(first, last);
    if (in_force.framing_index < 0 || in_force.framing_index >= kFramingEntries)
        in_force.framing_index = 0;
    lines_.push_back(in_force);
    if (!every_line)
        return;
    for (int baud = kBaudEntries - 1; baud >= 0; --baud) {
        for (int framing = 0; framing < kFramingEntries; ++framing) {
            const LineChoice line{baud, framing};
            if (line != in_force)
                lines_.push_back(line);
        }
    }
}

std::size_t ScanPlan::size() const {
    return lines_.size() * static_cast<std::size_t>(last_ - first_ + 1);
}

ScanPlan::Probe ScanPlan::probe(std::size_t index) const {
    const auto per_line = static_cast<std::size_t>(last_ - first_ + 1);
    return {static_cast<std::uint8_t>(first_ + static_cast<int>(index % per_line)),
            lines_.at(index / per_line)};
}

std::uint16_t ScanPlan::baud_code(LineChoice line) {
    return static_cast<std::uint16_t>(std::clamp(line.baud_index, 0, kBaudEntries - 1) + 12);
}

int ScanPlan::mode_word(LineChoice line) {
    return kModeWords[std::clamp(line.framing_index, 0, kFramingEntries - 1)];
}

int ScanPlan::baud_rate(LineChoice line) {
    return plot::line_settings_of(baud_code(line), mode_word(line)).baud;
}

std::chrono::milliseconds ScanPlan::timeout(LineChoice line) {
    const auto transfer = line_time(line, kRequestBytes + kReplyBytes);
    return whole_ticks(std::max<std::chrono::microseconds>(
        kTimeoutFloor, kTurnaround + kTransferFactor * transfer));
}

std::chrono::milliseconds ScanPlan::quiet(LineChoice line) {
    return whole_ticks(
        std::max<std::chrono::microseconds>(kQuietFloor, 2 * line_time(line, kReplyBytes)));
}

}  // namespace app

/*
 * Turns an index into the address and line setting to probe, without storing the probes. The
 * constructor fixes the address range and the order of settings; size and probe then work from
 * these alone. The static methods translate a setting into port codes and waits.
 */
#include "app/scan_plan.h"

#include <algorithm>

namespace app {
namespace {

// Mode words of ComboBox5's framings: 8 data bits; none, even, odd parity; two stop bits.
constexpr int kModeWords[ScanPlan::kFramingEntries] = {3, 27, 11, 7};

}  // namespace

ScanPlan::ScanPlan(int first, int last, LineChoice in_force, bool every_line) {
    first = std::clamp(first, kFirstAddress, kLastAddress);
    last = std::clamp(last, kFirstAddress, kLastAddress);
    first_ = std::min(first, last);
    last_ = std::max(first, last);
    // Corrected before it is stored, so the comparison in the loop below recognises the setting
    // and does not add it twice.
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

std::size_t ScanPlan::per_line() const {
    return static_cast<std::size_t>(last_ - first_ + 1);
}

std::size_t ScanPlan::common_count() const {
    // Without this a range starting above 10 would give a negative count, huge once cast. A range
    // of 5..20 has 10 - 5 + 1 = 6 common addresses.
    if (first_ > kCommonLast)
        return 0;
    return static_cast<std::size_t>(std::min(last_, kCommonLast) - first_ + 1);
}

std::size_t ScanPlan::size() const {
    return lines_.size() * per_line();
}

// index must be below size(). With 20 settings over 1..247, leading is 200: index 25 gives address
// 1 + 25 % 10 = 6 at setting 2, and index 200 gives address 11 at setting 0.
ScanPlan::Probe ScanPlan::probe(std::size_t index) const {
    const std::size_t common = common_count();
    const std::size_t leading = lines_.size() * common;
    // Also guards the divisions: with no common addresses leading is 0 and this branch is skipped,
    // and with only common ones every valid index ends here, so rest is never 0 below.
    if (index < leading) {
        return {static_cast<std::uint8_t>(first_ + static_cast<int>(index % common)),
                lines_.at(index / common)};
    }
    // The rest of the range, one setting after the other.
    const std::size_t rest = per_line() - common;
    const std::size_t at = index - leading;
    return {static_cast<std::uint8_t>(first_ + static_cast<int>(common + at % rest)),
            lines_.at(at / rest)};
}

std::chrono::milliseconds ScanPlan::silent_time() const {
    std::chrono::milliseconds sum{0};
    for (const LineChoice& line : lines_)
        sum += static_cast<long>(per_line()) * timing(line).silent_probe();
    return sum;
}

std::uint16_t ScanPlan::baud_code(LineChoice line) {
    // List indexes 0..4 become codes 12..16; an index outside the list, such as -1 for no choice,
    // takes the nearest end.
    return static_cast<std::uint16_t>(std::clamp(line.baud_index, 0, kBaudEntries - 1) + 12);
}

int ScanPlan::mode_word(LineChoice line) {
    return kModeWords[std::clamp(line.framing_index, 0, kFramingEntries - 1)];
}

int ScanPlan::baud_rate(LineChoice line) {
    return LineTiming::of(baud_code(line), mode_word(line)).baud;
}

ProbeTiming ScanPlan::timing(LineChoice line) {
    return ProbeTiming::of(LineTiming::of(baud_code(line), mode_word(line)));
}

std::chrono::milliseconds ScanPlan::timeout(LineChoice line) {
    return timing(line).timeout;
}

std::chrono::milliseconds ScanPlan::quiet(LineChoice line) {
    return timing(line).quiet;
}

}  // namespace app

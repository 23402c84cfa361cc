/*
 * Derives a probe's time-out and quiet from the line's character time.
 */
#include "link/probe_timing.h"

#include <algorithm>

ProbeTiming ProbeTiming::of(const LineTiming& line) {
    const auto transfer = line.characters(kRequestBytes + kReplyBytes);
    const auto wait = std::max<std::chrono::microseconds>(kTimeoutFloor,
                                                          kTurnaround + kTransferFactor * transfer);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    // At 9600 baud with 10-bit characters, 23 characters take 23959 us; the wait of 185836 us
    // becomes 186 ms, then 190 ms.
    return {std::chrono::milliseconds((ms.count() + 9) / 10 * 10), line.quiet_after_timeout()};
}

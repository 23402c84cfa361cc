/*
 * Divides a fixed tick into sampling moments by counting, and raises an atomic flag at each.
 */
#include "app/sample_clock.h"

#include <algorithm>

namespace app {

void SampleClock::start(std::chrono::milliseconds interval) {
    // Rounds up, at least one tick: 25 ms gives (25 + 9) / 10 = 3, and 0 ms gives 1.
    interval_ticks_ =
        std::max<int>(1, static_cast<int>((interval.count() + kTickMs - 1) / kTickMs));
    // One short of the interval, so the next tick is already a moment.
    ticks_since_ = interval_ticks_ - 1;
    running_ = true;
}

void SampleClock::stop() {
    running_ = false;
    flag_ = false;
}

bool SampleClock::tick() {
    if (!running_)
        return false;
    if (++ticks_since_ < interval_ticks_)
        return false;
    ticks_since_ = 0;
    flag_ = true;
    return true;
}

std::optional<int> SampleClock::ticks_to_next() const {
    if (!running_)
        return std::nullopt;
    return interval_ticks_ - ticks_since_;
}

}  // namespace app

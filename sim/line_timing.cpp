/*
 * Works out when bytes that were read in one go would have arrived on a real line, carrying the
 * end of the last byte over to the next call.
 */
#include "sim/line_timing.h"

#include <algorithm>

namespace sim {

LineTiming::LineTiming(unsigned baud, unsigned bits_per_character)
    : character_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::nanoseconds(1'000'000'000ULL * bits_per_character / baud))) {}

std::vector<LineTiming::Clock::time_point> LineTiming::arrivals(std::size_t n,
                                                                Clock::time_point now) {
    std::vector<Clock::time_point> at;
    at.reserve(n);
    // With 1 ms characters, three bytes read at 0 arrive at 1, 2 and 3 ms; one more read at 2 ms
    // waits for the line and arrives at 4 ms.
    Clock::time_point t = std::max(now, line_free_);
    for (std::size_t i = 0; i < n; ++i) {
        t += character_;
        at.push_back(t);
    }
    if (n > 0) {
        line_free_ = t;
    }
    return at;
}

}  // namespace sim

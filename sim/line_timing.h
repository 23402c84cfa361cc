#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace sim {

// The time characters take on a real serial line, for a simulator whose own line (a
// pseudo-terminal) carries bytes at once. Bytes that the master wrote arrive one character
// time after the previous one; bytes still on their way delay the ones behind them.
class LineTiming {
  public:
    using Clock = std::chrono::steady_clock;

    LineTiming(unsigned baud, unsigned bits_per_character);

    [[nodiscard]] Clock::duration character() const { return character_; }

    // n bytes read at `now`: when each of them would have arrived, in order.
    [[nodiscard]] std::vector<Clock::time_point> arrivals(std::size_t n, Clock::time_point now);

  private:
    Clock::duration character_;
    Clock::time_point line_free_{};
};

}  // namespace sim

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/probe_timing.h"

namespace app {

// A line setting as the window's lists give it: the index of ComboBox2 (9600 .. 115200) and
// of ComboBox5 (none+1 stop, even+1 stop, odd+1 stop, none+2 stop).
struct LineChoice {
    int baud_index = 0;
    int framing_index = 0;

    bool operator==(const LineChoice&) const = default;
};

// What a search of the line asks, in order, and how long it waits for each answer.
//
// Each probe reads the identity registers 0..4 of one slave address. The setting in force
// comes first; with every_line the other settings of the lists follow, the fastest rates
// first (they cost least, so more of the line is covered sooner), each rate with its
// framings in list order. A board fresh from the factory, or one numbered by hand, sits at
// one of the lowest addresses: the addresses up to kCommonLast are asked at every setting
// before the rest of the range is asked at any, so a sweep of every setting finds such a
// board within a minute instead of a quarter of an hour. The rest of the range then runs
// setting by setting, in the same order of settings.
class ScanPlan {
  public:
    static constexpr int kFirstAddress = 1;
    static constexpr int kLastAddress = 247;  // the highest unicast address of Modbus
    // The common addresses: 1 .. kCommonLast.
    static constexpr int kCommonLast = 10;

    struct Probe {
        std::uint8_t address = 1;
        LineChoice line;

        bool operator==(const Probe&) const = default;
    };

    // first and last are clamped to 1..247 and put in order; a framing index outside the
    // list counts as the first framing, whose mode word the port uses then.
    ScanPlan(int first, int last, LineChoice in_force, bool every_line);

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] Probe probe(std::size_t index) const;
    // The line settings in the order they are tried.
    [[nodiscard]] const std::vector<LineChoice>& lines() const { return lines_; }
    [[nodiscard]] int first() const { return first_; }
    [[nodiscard]] int last() const { return last_; }
    // The sum of the waits of a search in which nobody answers: every probe's time-out and
    // the quiet after it.
    [[nodiscard]] std::chrono::milliseconds silent_time() const;

    // How long a probe at this setting waits for its answer, in whole 10 ms ticks.
    [[nodiscard]] static std::chrono::milliseconds timeout(LineChoice line);
    // How long the line must be quiet after a probe's time-out.
    [[nodiscard]] static std::chrono::milliseconds quiet(LineChoice line);
    // Both, from the line's character time.
    [[nodiscard]] static ProbeTiming timing(LineChoice line);
    // The port layer's codes of a setting.
    [[nodiscard]] static std::uint16_t baud_code(LineChoice line);
    [[nodiscard]] static int mode_word(LineChoice line);
    // Bits per second, as ComboBox2 shows them.
    [[nodiscard]] static int baud_rate(LineChoice line);

    static constexpr int kBaudEntries = 5;
    static constexpr int kFramingEntries = 4;

  private:
    [[nodiscard]] std::size_t per_line() const;
    // How many of the range's addresses are common ones (they lead the range).
    [[nodiscard]] std::size_t common_count() const;

    int first_;
    int last_;
    std::vector<LineChoice> lines_;
};

}  // namespace app

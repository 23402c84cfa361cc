#pragma once

#include <chrono>
#include <string>

namespace plot {

// Samples carry the monotonic time; the plot and the export show the wall clock. One pair of
// readings taken together maps the one onto the other, so a later change of the system
// clock does not reorder samples that were taken in order.
class WallClock {
  public:
    WallClock()
        : steady_(std::chrono::steady_clock::now()), wall_(std::chrono::system_clock::now()) {}
    WallClock(std::chrono::steady_clock::time_point steady,
              std::chrono::system_clock::time_point wall)
        : steady_(steady), wall_(wall) {}

    [[nodiscard]] std::chrono::system_clock::time_point wall(
        std::chrono::steady_clock::time_point at) const {
        return wall_ +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(at - steady_);
    }
    // The monotonic time of a wall-clock time given in milliseconds since 1970-01-01 UTC.
    [[nodiscard]] std::chrono::steady_clock::time_point steady(double epoch_ms) const {
        const std::chrono::duration<double, std::milli> since(
            epoch_ms - std::chrono::duration<double, std::milli>(wall_.time_since_epoch()).count());
        return steady_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(since);
    }
    // Milliseconds since 1970-01-01 UTC, as a time axis counts.
    [[nodiscard]] double epoch_ms(std::chrono::steady_clock::time_point at) const {
        return std::chrono::duration<double, std::milli>(wall(at).time_since_epoch()).count();
    }

  private:
    std::chrono::steady_clock::time_point steady_;
    std::chrono::system_clock::time_point wall_;
};

// ISO 8601 local time with milliseconds and the UTC offset: "2026-12-16T15:04:05.250+01:00".
[[nodiscard]] std::string iso8601_local(std::chrono::system_clock::time_point at);

}  // namespace plot

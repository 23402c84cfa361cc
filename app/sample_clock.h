#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace app {

// The moments of the plot's sampling, counted in Timer1's 10 ms ticks like the second of
// SYS_TIMER: every interval a flag goes up for the worker, which then reads the status.
// start, stop, tick and ticks_to_next run on the UI thread; running and take_flag on any.
class SampleClock {
  public:
    static constexpr int kTickMs = 10;

    // The first moment falls on the next tick. An interval is rounded up to whole ticks.
    void start(std::chrono::milliseconds interval);
    // Lowers a flag the worker has not taken yet.
    void stop();
    [[nodiscard]] bool running() const { return running_.load(); }
    [[nodiscard]] std::chrono::milliseconds interval() const {
        return std::chrono::milliseconds(interval_ticks_ * kTickMs);
    }

    // One tick; true when it is a sampling moment (and raised the flag).
    bool tick();
    // Ticks from the last one handled to the next moment; nullopt while stopped.
    [[nodiscard]] std::optional<int> ticks_to_next() const;

    // A moment whose flag the worker has not taken yet.
    [[nodiscard]] bool flag_up() const { return flag_.load(); }
    // The worker's test-and-lower of the flag.
    [[nodiscard]] bool take_flag() { return flag_.exchange(false); }

  private:
    int interval_ticks_ = 0;
    int ticks_since_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> flag_{false};
};

}  // namespace app

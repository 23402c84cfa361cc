#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cli {

// Ends a running "status --watch" between two samples; requested from the thread that waits
// for the stop signals.
class StopRequest {
  public:
    void request();
    [[nodiscard]] bool requested() const { return stop_; }
    // Sleeps until `until` or a stop request; false when stopped.
    bool sleep_until(std::chrono::steady_clock::time_point until);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> stop_{false};
};

}  // namespace cli

/*
 * Raises a stop flag under the mutex sleepers wait with, so no request slips between check and
 * wait.
 */
#include "cli/stop_request.h"

namespace cli {

void StopRequest::request() {
    {
        std::lock_guard guard(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
}

bool StopRequest::sleep_until(std::chrono::steady_clock::time_point until) {
    std::unique_lock guard(mutex_);
    return !cv_.wait_until(guard, until, [this] { return stop_.load(); });
}

}  // namespace cli

#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

// The worker thread: runs a pass, then sleeps on its condition variable until it is woken
// or stopped. It has no period of its own: whatever gives it work wakes it.
class Worker {
  public:
    Worker() = default;
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread running pass in a loop. False when the thread cannot be created
    // (the program carries on without a worker) or when it already runs.
    [[nodiscard]] bool start(std::function<void()> pass);

    // Ends the current wait at once: a reply is complete, a time-out was raised, the write
    // lock was released, a second has passed or a download starts. Callable from any thread.
    void wake();

    // Idempotent; returns after the thread has ended. Never call it from inside the pass.
    void stop();

    [[nodiscard]] bool running() const;

  private:
    void loop();

    std::function<void()> pass_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool stop_requested_ = false;
    bool woken_ = false;
    std::thread thread_;
};

}  // namespace app

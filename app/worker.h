#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

// The worker thread: runs a pass, then waits on its condition variable for at most one
// period unless woken, until stopped. It never spins: between passes it sleeps in the wait.
class Worker {
  public:
    static constexpr std::chrono::milliseconds kDefaultPeriod{20};

    explicit Worker(std::chrono::milliseconds period = kDefaultPeriod) : period_(period) {}
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread running pass in a loop. False when the thread cannot be created
    // (the program carries on without a worker) or when it already runs.
    [[nodiscard]] bool start(std::function<void()> pass);

    // Ends the current wait at once: a reply is complete, a time-out was raised, a second
    // has passed or a download starts. Callable from any thread.
    void wake();

    // Idempotent; returns after the thread has ended. Never call it from inside the pass.
    void stop();

    [[nodiscard]] bool running() const;

  private:
    void loop();

    const std::chrono::milliseconds period_;
    std::function<void()> pass_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool stop_requested_ = false;
    bool woken_ = false;
    std::thread thread_;
};

}  // namespace app

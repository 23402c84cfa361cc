/*
 * Runs the given function on one thread, first right after the start and then once woken, with
 * mutex_ guarding the flags and the thread handle.
 */
#include "app/worker.h"

#include <system_error>

namespace app {

bool Worker::start(std::function<void()> pass) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable())
        return false;
    pass_ = std::move(pass);
    stop_requested_ = false;
    woken_ = false;
    try {
        thread_ = std::thread(&Worker::loop, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Worker::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakeup_.notify_one();
}

void Worker::stop() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
        // Joined outside the lock, because loop() needs mutex_ to see the stop request.
        finished = std::move(thread_);
    }
    wakeup_.notify_one();
    if (finished.joinable())
        finished.join();
}

bool Worker::running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

void Worker::loop() {
    std::unique_lock lock(mutex_);
    while (!stop_requested_) {
        // Unlocked during the pass so that wake() can set woken_ meanwhile; the wait then returns
        // at once, and several wakes count as one.
        lock.unlock();
        if (pass_)
            pass_();
        lock.lock();
        wakeup_.wait(lock, [this] { return stop_requested_ || woken_; });
        woken_ = false;
    }
}

}  // namespace app

#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serial/win32_serial.h"

namespace serial {

namespace win32_detail {

inline constexpr int kDefaultWriteTimeoutMs = 1000;

// A handle closed with its owner.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const {
        return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
    }
    void reset() {
        if (valid())
            ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

inline UniqueHandle new_event(bool manual_reset) {
    return UniqueHandle(::CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr));
}

// Errors after which the device is gone for good: a USB adapter pulled out reports one of
// these on every call, a pseudo-terminal under wine whose other end closed reports the last
// two.
[[nodiscard]] inline bool is_gone(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_GEN_FAILURE:
        case ERROR_INVALID_HANDLE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_BROKEN_PIPE:
        case ERROR_NOT_READY:
            return true;
        default:
            return false;
    }
}

}  // namespace win32_detail

// One open device of the Win32 layer: its handle claimed against other holders, its line
// settings, its reader thread and its reads and writes. The layer's table (win32_serial.cpp)
// finds it by port name.
class Win32Serial::Port {
  public:
    // Opens and claims the device of a port name; null on failure.
    [[nodiscard]] static std::shared_ptr<Port> open(const std::string& name);

    Port(std::string name, win32_detail::UniqueHandle device, win32_detail::UniqueHandle lock)
        : name_(std::move(name)), device_(std::move(device)), lock_(std::move(lock)) {}
    ~Port() {
        if (reader_.joinable())
            reader_.detach();  // unreachable: shut_down always takes the thread first
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    [[nodiscard]] bool start(const std::shared_ptr<Port>& self);
    [[nodiscard]] int set_line(int baud_code, int mode);
    [[nodiscard]] int set_timeouts(int read_ms, int write_ms);
    [[nodiscard]] int set_handler(ReceiveHandler handler);
    [[nodiscard]] int input_count();
    [[nodiscard]] int read(std::uint8_t* buffer, int count);
    [[nodiscard]] int write(const std::uint8_t* buffer, int count);
    void shut_down();
    [[nodiscard]] bool reader_running() const { return reader_active_; }

  private:
    void reader_loop();
    // Moves got bytes of a finished read into the queue.
    void queue_bytes(const std::uint8_t* bytes, DWORD got);
    enum class Offer { Nothing, Drained, TookSome, TookNone };
    // Calls the handler when bytes wait and there is one.
    [[nodiscard]] Offer offer();
    [[nodiscard]] std::size_t queued() {
        std::lock_guard lock(queue_mutex_);
        return queue_.size();
    }
    [[nodiscard]] bool usable() const { return !closed_ && !closing_ && !dead_; }
    // What a write returns for a failure with this error; marks a device gone.
    [[nodiscard]] int write_failure(DWORD error);
    void mark_if_gone(DWORD error) {
        if (win32_detail::is_gone(error))
            dead_ = true;
    }
    [[nodiscard]] bool apply_timeouts(DWORD write_ms);

    const std::string name_;
    win32_detail::UniqueHandle device_;
    win32_detail::UniqueHandle lock_;
    win32_detail::UniqueHandle stop_ = win32_detail::new_event(true);  // raised once by shut_down
    win32_detail::UniqueHandle nudge_ =
        win32_detail::new_event(false);  // room in the queue, or a handler to offer to
    win32_detail::UniqueHandle read_done_ = win32_detail::new_event(true);
    win32_detail::UniqueHandle write_done_ =
        win32_detail::new_event(true);  // used under write_mutex_

    // Shared while a call uses device_, exclusive while shut_down closes it, so a handle is
    // never used after it was closed (and possibly reused by another object).
    std::shared_mutex io_mutex_;
    bool closed_ = false;  // guarded by io_mutex_
    std::atomic<bool> closing_{false};
    std::atomic<bool> dead_{false};
    std::atomic<bool> reader_active_{false};
    std::atomic<int> write_timeout_ms_{win32_detail::kDefaultWriteTimeoutMs};

    std::mutex queue_mutex_;
    std::deque<std::uint8_t> queue_;
    // Bytes moved out by read(); lets the reader see whether the handler consumed anything.
    std::atomic<std::uint64_t> consumed_{0};

    // Keeps frames from two writer threads apart.
    std::mutex write_mutex_;

    std::mutex reader_mutex_;  // guards the three below
    std::shared_ptr<const ReceiveHandler> handler_;
    std::thread reader_;
    bool stopping_ = false;
};

}  // namespace serial

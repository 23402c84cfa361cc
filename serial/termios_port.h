#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>

#include "serial/termios_serial.h"
#include "serial/unique_fd.h"

namespace serial {

namespace termios_detail {

inline constexpr int kDefaultWriteTimeoutMs = 1000;

}  // namespace termios_detail

// One open device of the termios layer: its descriptor claimed against other holders, its line
// settings, its reader thread and its reads and writes. The layer's table (termios_serial.cpp)
// finds it by port name.
class TermiosSerial::Port {
  public:
    // Opens and claims the device of a port name; null on failure, with its errno in error.
    [[nodiscard]] static std::shared_ptr<Port> open(const std::string& name, int& error);

    Port(std::string name, UniqueFd fd, UniqueFd wake)
        : name_(std::move(name)), fd_(std::move(fd)), wake_(std::move(wake)) {}
    ~Port() {
        if (reader_.joinable()) {
            reader_.detach();  // unreachable: shut_down always takes the thread first
        }
        release_device();
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    [[nodiscard]] int set_line(int baud_code, int mode);
    [[nodiscard]] int set_timeouts(int read_ms, int write_ms);
    [[nodiscard]] int start_reader(const std::shared_ptr<Port>& self, ReceiveHandler handler);
    [[nodiscard]] int input_count();
    [[nodiscard]] int read(std::uint8_t* buffer, int count);
    [[nodiscard]] int write(const std::uint8_t* buffer, int count);
    void shut_down();
    [[nodiscard]] bool reader_running() const { return reader_active_; }

  private:
    void reader_loop();
    // Waits up to ms for the close signal; true when it came.
    [[nodiscard]] bool wait_for_close(int ms) const;
    [[nodiscard]] bool usable() const { return !closed_ && !closing_ && !dead_; }
    // Lets the terminal go for others and closes the descriptor (also dropping the flock).
    void release_device();

    const std::string name_;
    UniqueFd fd_;
    UniqueFd wake_;  // eventfd, raised once by shut_down and never drained

    // Shared while a call uses fd_, exclusive while shut_down closes it, so a descriptor
    // number is never used after it was closed (and possibly reused by another file).
    std::shared_mutex io_mutex_;
    bool closed_ = false;  // guarded by io_mutex_
    std::atomic<bool> closing_{false};
    std::atomic<bool> dead_{false};
    std::atomic<bool> reader_active_{false};
    std::atomic<int> write_timeout_ms_{termios_detail::kDefaultWriteTimeoutMs};
    std::atomic<int> read_timeout_ms_{0};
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

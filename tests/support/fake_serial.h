/*
 * Plays the serial port in memory: the code under test calls the serial_ functions, while the test
 * queues input, looks at the written frames and switches failures on. One mutex guards the queue,
 * the frames and the open state, as the two sides may run on different threads. Queuing bytes
 * calls no handler, so the test has to announce them itself.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_api.h"

// An in-memory serial layer: records what is written, serves what a test queues.
class FakeSerial final : public serial::SerialApi {
  public:
    int serial_open(const std::string& port) override {
        std::lock_guard g(m_);
        // A second open without a close fails like a forced failure, and opens counts successes
        // only.
        if (fail_open || open_)
            return open_error;
        open_ = true;
        opened_port = port;
        ++opens;
        return 0;
    }
    int serial_set_line(const std::string&, int baud_code, int mode) override {
        std::lock_guard g(m_);
        // The codes are recorded even when the call is set to fail.
        last_baud = baud_code;
        last_mode = mode;
        return fail_line ? 1 : 0;
    }
    int serial_set_timeouts(const std::string&, int, int) override { return fail_timeouts ? 1 : 0; }
    int serial_on_receive(const std::string&, serial::ReceiveHandler h, int) override {
        if (fail_receive)
            return 1;
        std::lock_guard g(m_);
        handler = std::move(h);
        return 0;
    }
    int serial_input_count(const std::string&) override {
        std::lock_guard g(m_);
        return static_cast<int>(input_.size());
    }
    int serial_read(const std::string&, std::uint8_t* buffer, int count) override {
        std::lock_guard g(m_);
        // Never waits: with 3 bytes queued a read of 8 returns 3, and with none it returns 0.
        const int n = std::min<int>(count, static_cast<int>(input_.size()));
        for (int i = 0; i < n; ++i) {
            buffer[i] = input_.front();
            input_.pop_front();
        }
        return n;
    }
    int serial_write(const std::string&, const std::uint8_t* buffer, int count) override {
        std::lock_guard g(m_);
        if (write_fails_)
            return *write_fails_;
        // Each write stays an entry of its own, so a test can check where frames begin and end.
        written.emplace_back(buffer, buffer + count);
        return count;
    }
    int serial_close(const std::string&) override {
        std::lock_guard g(m_);
        // The port ends up closed even when failure is reported, and closes counts calls on a
        // closed port too. fail_close only shows if the port was open.
        const bool was_open = open_;
        open_ = false;
        ++closes;
        return was_open && fail_close ? 1 : 0;
    }

    void queue(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard g(m_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    [[nodiscard]] std::size_t queued() {
        std::lock_guard g(m_);
        return input_.size();
    }
    // The frames written so far; safe while another thread writes.
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> frames() {
        std::lock_guard g(m_);
        return written;
    }
    // From now on every write returns `result` and sends nothing (-EIO: the adapter is gone);
    // nullopt: writes go out again.
    void fail_writes(std::optional<int> result) {
        std::lock_guard g(m_);
        write_fails_ = result;
    }
    [[nodiscard]] bool is_open() {
        std::lock_guard g(m_);
        return open_;
    }

    int open_error = 1;  // what a failed open returns: the serial layer's errno
    bool fail_open = false, fail_line = false, fail_timeouts = false, fail_receive = false,
         fail_close = false;
    int last_baud = 0, last_mode = 0, opens = 0, closes = 0;
    std::string opened_port;
    std::vector<std::vector<std::uint8_t>> written;
    serial::ReceiveHandler handler;

  private:
    // Not recursive: a method that holds it must not call another that locks it.
    std::mutex m_;
    bool open_ = false;
    std::optional<int> write_fails_;
    std::deque<std::uint8_t> input_;
};

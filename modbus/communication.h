#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/reg_image.h"
#include "download/program_image.h"
#include "serial/usart.h"
#include "ui/ui_sink.h"

class COMMUNICATION;

// One guarded command: holds the transaction lock from the guard until the request has
// been sent, so no other sender can slip in between. Shows the sent frame in Edit1 and any
// deferred box only after the lock is released.
class Command {
  public:
    Command(Command&& other) noexcept = default;
    Command& operator=(Command&&) = delete;
    ~Command();

    // True when the guard passed: the port is open and the link is idle.
    explicit operator bool() const { return lock_.owns_lock(); }

    void read_registers(std::uint16_t start, std::uint16_t count);
    void write_register(std::uint16_t address);
    void write_registers(std::uint16_t start, std::uint16_t count);
    void read_memory(std::uint32_t address, std::uint16_t count);
    void write_memory(std::uint32_t address, std::uint16_t count);

    // A writing command holds the link until the tick timer releases it.
    void raise_write_lock();
    // Marks the request in flight as the worker's automatic status read.
    void mark_auto_refresh();
    // Ends the command without sending; the conversion error is shown once unlocked.
    void fail(std::string message);

  private:
    friend class COMMUNICATION;
    Command(COMMUNICATION& link, std::unique_lock<std::mutex> lock);
    void send(std::vector<std::uint8_t> frame, std::uint8_t function, std::uint16_t expected_bytes);

    COMMUNICATION* link_;
    std::unique_lock<std::mutex> lock_;
    std::string sent_hex_;
    std::optional<std::string> error_;
};

// The one Modbus transaction in flight and the reply assembly. Every field is guarded by the
// transaction lock, which is taken before the register image's mutex.
class COMMUNICATION {
  public:
    COMMUNICATION(USART& usart, RegImage& image, const ProgramImage& program,
                  const std::atomic<std::uint8_t>& english);

    std::uint8_t waiting = 0;
    std::uint8_t timeout_flag = 0;
    std::uint8_t write_lock = 0;
    std::uint16_t tick = 0;
    std::uint8_t address = 1;
    std::array<std::uint8_t, 512> reply{};
    std::int32_t reply_len = 0;
    std::uint32_t start_addr = 0;

    // Where the frames sent and the confirmations are shown; called when a reply completes,
    // a time-out is raised or the worker should look again.
    void attach(ui::UiSink* sink, std::function<void()> wake_worker);

    [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

    // The guard of every command. With warn_closed, a closed port shows "串口未打开！".
    [[nodiscard]] Command command(bool warn_closed = true);

    // Called by the serial layer's reader whenever bytes wait.
    void receive_handler(const std::string& port);

    using Clock = std::chrono::steady_clock;

    // The transaction part of the 10 ms tick that fell due at `at`. A tick from before the
    // request in flight was sent does not age it (ticks may be handled late, in a burst).
    void on_tick(Clock::time_point at = Clock::now());

    struct Timeout {
        bool taken = false;
        bool automatic = false;  // the overdue request was the automatic status read
    };
    // Takes a raised time-out: lowers the flag, ends the wait and drops the bytes received.
    [[nodiscard]] Timeout take_timeout();

    struct Reply {
        std::vector<std::uint8_t> bytes;
        std::uint32_t start_addr = 0;
    };
    // Takes the waiting reply with the start of the request it answers, as one unit.
    [[nodiscard]] std::optional<Reply> take_reply();

    // Sets the port-open flag under the transaction lock.
    void set_port_open(bool open);
    [[nodiscard]] bool port_open() const;
    [[nodiscard]] bool idle() const;

  private:
    friend class Command;

    void end_frame();
    void complete(std::size_t length, std::vector<ui::MessageBox>& boxes);

    USART& usart_;
    RegImage& image_;
    const ProgramImage& program_;
    const std::atomic<std::uint8_t>& english_;
    ui::UiSink* ui_ = nullptr;
    std::function<void()> wake_;
    mutable std::mutex mutex_;

    // The request in flight, to match its reply.
    std::uint8_t expect_function_ = 0;
    std::uint16_t expect_bytes_ = 0;  // byte count of a 03 or 0x40 reply
    std::uint32_t reply_start_ = 0;
    Clock::time_point sent_at_{};
    // Bytes still to swallow of a frame that does not answer the request.
    std::size_t skip_ = 0;
    bool discard_rx_ = false;
};

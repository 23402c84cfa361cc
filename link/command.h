#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/message_box.h"

class COMMUNICATION;

// One guarded command: holds the transaction lock from the guard until the request has
// been sent, so no other sender can slip in between. Shows the sent frame in Edit1 and any
// deferred box only after the lock is released. A frame the serial layer does not take is not
// shown: its request ends at once and the worker is woken to take that end (see
// COMMUNICATION::take_timeout). The link knows bytes, not registers: a write takes the words
// to send from its caller.
class Command {
  public:
    Command(Command&& other) noexcept;
    Command& operator=(Command&&) = delete;
    ~Command();

    // True when the guard passed: the port is open and the link is idle. False again once
    // the command has sent or failed.
    explicit operator bool() const { return lock_.owns_lock(); }

    void read_registers(std::uint16_t start, std::uint16_t count);
    void write_register(std::uint16_t address, std::uint16_t value);
    void write_registers(std::uint16_t start, std::span<const std::uint16_t> values);
    void read_memory(std::uint32_t address, std::uint16_t count);
    void write_memory(std::uint32_t address, std::span<const std::uint32_t> words);

    // Sends this command's request to slave instead of the link's address (a download keeps
    // the address it started with). Call before the request.
    void to(std::uint8_t slave) { slave_ = slave; }
    // The slave address this command's request goes to.
    [[nodiscard]] std::uint8_t slave() const;
    // This command's request times out after `timeout` (whole 10 ms ticks, at least one)
    // instead of 1 s, and after its time-out the line needs to be quiet for `quiet` before
    // the next request. A scan asks every address in turn and cannot wait a second on each.
    // Call before the request.
    void reply_timeout(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet);

    // A writing command holds the link until the tick timer releases it.
    void raise_write_lock();
    // Its acknowledgement brings no "设置成功！": a run of writes says once how it ended.
    void quiet() { quiet_ = true; }
    // Marks the request in flight as the worker's automatic status read.
    void mark_auto_refresh();
    // Ends the command without sending; the conversion error is shown once unlocked.
    void fail(std::string message);
    // The same with the box that says why (a value its field cannot hold).
    void fail(ui::MessageBox box);

  private:
    friend class COMMUNICATION;
    Command(COMMUNICATION& link, std::unique_lock<std::mutex> lock);
    void send(const std::vector<std::uint8_t>& frame, std::uint16_t expected_bytes);

    COMMUNICATION* link_;
    std::unique_lock<std::mutex> lock_;
    std::string sent_hex_;
    std::optional<ui::MessageBox> error_;
    std::optional<std::uint8_t> slave_;
    bool quiet_ = false;
    bool send_failed_ = false;
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> timeout_;
};

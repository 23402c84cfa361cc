#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/frames.h"

namespace sim {

// Cuts the byte stream of the line into requests. A request of a known function ends when its
// length rule says so (03 and 06: 8 bytes, 16: 7 + byte count + 2, 0x40: 10, 0x41: 9 + byte
// count + 2), however long the pauses between its bytes: a simulator that is scheduled late
// must not throw a request away. The pause serves only to recover: bytes that cannot start a
// known request (an unknown function, overlong noise) end at the next silence, and a known
// request that stays incomplete for kAbandon, longer than any scheduling delay and shorter
// than a master waits before it tries again, is dropped so the next request is framed right.
class RequestFramer {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kAbandon{400};

    explicit RequestFramer(std::chrono::microseconds silence) : silence_(silence) {}

    // 3.5 character times at the baud rate, but at least 50 ms: a pause that ends a frame of
    // unknown bytes must outlast the scheduling delays of a busy machine.
    [[nodiscard]] static std::chrono::microseconds silence_for_baud(unsigned baud,
                                                                    unsigned bits = 11);

    // Bytes that arrived at `now`; returns the frames they complete, oldest first.
    [[nodiscard]] std::vector<modbus::Frame> feed(std::span<const std::uint8_t> bytes,
                                                  Clock::time_point now);
    // Call once `now` has reached deadline(): returns the frame the silence completes, if any.
    [[nodiscard]] std::optional<modbus::Frame> expire(Clock::time_point now);
    // When the pending bytes turn into a silence; nothing while the buffer is empty.
    [[nodiscard]] std::optional<Clock::time_point> deadline() const;

  private:
    // Total length of the frame being gathered, or 0 when not known (yet, or ever).
    [[nodiscard]] std::size_t expected_length() const;
    [[nodiscard]] bool length_known_by_rule() const;
    // The pause after which the pending bytes are given up: the silence, or kAbandon for the
    // start of a known request.
    [[nodiscard]] std::chrono::microseconds pause() const;

    std::chrono::microseconds silence_;
    modbus::Frame buffer_;
    std::optional<Clock::time_point> last_byte_;
    bool discarding_ = false;  // an overlong unknown frame: skip until the silence
};

}  // namespace sim

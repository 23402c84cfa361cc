#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "modbus/frames.h"

namespace sim {

// Cuts the byte stream of the line into requests. A request ends when its function code's
// length rule says so (03 and 06: 8 bytes, 16: 7 + byte count + 2, 0x40: 10, 0x41: 9 + byte
// count + 2); a frame of an unknown function ends at the next silence. A silence also throws
// away any incomplete frame, which is how the framer finds its footing again after garbage.
class RequestFramer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RequestFramer(std::chrono::microseconds silence) : silence_(silence) {}

    // 3.5 character times of 11 bits at the baud rate, at least 2 ms.
    [[nodiscard]] static std::chrono::microseconds silence_for_baud(unsigned baud);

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

    std::chrono::microseconds silence_;
    modbus::Frame buffer_;
    std::optional<Clock::time_point> last_byte_;
    bool discarding_ = false;  // an overlong unknown frame: skip until the silence
};

}  // namespace sim

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "link/frame_event.h"

namespace monitor {

// The request a frame event belongs to, decoded from the request's own bytes.
struct RequestInfo {
    std::uint8_t function = 0;
    std::uint32_t start = 0;  // register, or program memory address
    std::uint16_t count = 0;  // registers or memory words
    std::uint16_t value = 0;  // the value of a single register write
    bool known = false;
};

// The request layouts this link sends; nothing when the bytes are too short for theirs.
[[nodiscard]] RequestInfo decode_request(std::span<const std::uint8_t> frame);

// One recorded event. Its bytes live in the log's byte store.
struct MonitorRow {
    FrameEvent::Kind kind = FrameEvent::Kind::Request;
    FrameEvent::Discard discard = FrameEvent::Discard::None;
    std::uint8_t address = 0;  // of the request concerned
    std::uint8_t function = 0;
    RequestInfo request;              // the request in flight when it happened
    std::int64_t at_us = 0;           // monotonic
    std::int64_t wall_us = 0;         // wall clock, microseconds since 1970
    std::int64_t round_trip_us = -1;  // -1: none
    std::uint64_t byte_offset = 0;
    std::uint32_t byte_count = 0;
    bool paused = false;  // arrived while recording was paused: counted, not kept

    [[nodiscard]] bool is_error() const {
        return kind == FrameEvent::Kind::Exception || kind == FrameEvent::Kind::CrcError ||
               kind == FrameEvent::Kind::Timeout || kind == FrameEvent::Kind::Discarded;
    }
};

}  // namespace monitor

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// One thing that happened on the link, as a bus monitor sees it.
struct FrameEvent {
    enum class Kind : std::uint8_t {
        PortOpened,
        PortClosed,
        Request,    // a request left for one slave
        Broadcast,  // a request left for address 0: no reply comes
        Reply,      // a reply handed on, CRC intact
        Exception,  // an exception reply handed on, CRC intact
        CrcError,   // a reply of the right shape whose CRC does not match
        Timeout,    // no complete reply within the time-out, or the frame was not sent
        Discarded,  // bytes that answer nothing
    };
    // Why bytes were discarded.
    enum class Discard : std::uint8_t {
        None,
        Foreign,     // a frame for, or from, another address, or noise
        Unexpected,  // not the request's function or its exception, byte count or echo
        Stale,       // arrived while nothing was awaited, or waited in the port before a send
        Late,        // arrived after the request in flight had timed out
        Trailing,    // came after a complete reply in the same read
    };

    Kind kind = Kind::Request;
    Discard discard = Discard::None;
    // Monotonic, from the link's clock.
    std::chrono::steady_clock::time_point at{};
    // Only valid during the call: a listener copies what it keeps. Requests, replies and
    // discards carry their bytes; a time-out carries what had arrived of the reply.
    std::span<const std::uint8_t> bytes{};
    // The request concerned: its slave address and function (for a reply, the request it
    // answers; for a time-out, the overdue one).
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    // From the send of the request to this event: replies, exceptions, CRC errors, time-outs.
    std::optional<std::chrono::steady_clock::duration> round_trip{};
    // The port's name, with PortOpened and PortClosed.
    std::string_view port{};
};

// Receives the link's frame events. Called from whichever thread the event happens on (the
// port's reader, the worker, the UI thread), with the link's transaction lock held, so the
// events of one link arrive one at a time and in order. A listener must be quick, must copy
// what it keeps, and must not call back into the link.
class FrameListener {
  public:
    virtual ~FrameListener() = default;
    virtual void frame_event(const FrameEvent& event) = 0;
};

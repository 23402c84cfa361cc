#pragma once

#include <chrono>

#include "link/line_timing.h"

// How long a probe of a search for boards waits on one line: the time-out for the answer to
// an identity read (registers 0..4 of one slave address), and the quiet after a time-out
// before the next probe. The window's search and the client's scan both wait this long.
struct ProbeTiming {
    // A board needs a moment to answer; the time of the request and the reply on the line
    // counts four times over (adapters that hold a frame back, a board busy with a tick of
    // its own); and no probe waits less than kTimeoutFloor.
    static constexpr std::chrono::milliseconds kTurnaround{90};
    static constexpr int kTransferFactor = 4;
    static constexpr std::chrono::milliseconds kTimeoutFloor{100};
    // The identity read: 8 bytes out, 5 + 2 x 5 back.
    static constexpr int kRequestBytes = 8;
    static constexpr int kReplyBytes = 15;

    std::chrono::milliseconds timeout{};  // in whole 10 ms ticks, as the link counts it
    std::chrono::milliseconds quiet{};    // the link's quiet after a time-out on this line

    [[nodiscard]] static ProbeTiming of(const LineTiming& line);
    // The two waits of a probe nobody answers.
    [[nodiscard]] std::chrono::milliseconds silent_probe() const { return timeout + quiet; }

    bool operator==(const ProbeTiming&) const = default;
};

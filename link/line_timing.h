#pragma once

#include <chrono>
#include <cstdint>

// What one character costs on the line, and how long the line must stay quiet after a
// request timed out. Pure computation: the link, the search for boards, the plot and the
// client all take their line times from here.
struct LineTiming {
    int baud = 9600;
    int bits_per_character = 10;  // start + data + parity + stop bits

    // The line as the port layer's codes give it: baud code 12..16 (9600 .. 115200; others
    // are not a baud rate, and read as 9600, the slowest) and the 16550 mode word (bits 0-1
    // word length 5..8, bit 2 two stop bits, bit 3 parity on).
    [[nodiscard]] static LineTiming of(std::uint16_t baud_code, int mode_word);

    // The time of `count` characters on the wire, rounded up to whole microseconds.
    [[nodiscard]] std::chrono::microseconds characters(int count) const;

    // A Modbus RTU frame ends after 3.5 characters of silence: a reply whose bytes are
    // still coming is never that quiet. On top of it comes what sits between the wire and
    // this program: a USB adapter passes received bytes on when its latency timer runs out
    // (16 ms on the common ones), and the system schedules the reader. The floor keeps a
    // little room over the adapter's hold; at the board's rates it rules except at 9600 baud
    // with 11-bit characters, where the 3.5 characters take the sum past it.
    static constexpr double kSilentCharacters = 3.5;
    static constexpr std::chrono::milliseconds kAdapterHold{16};
    static constexpr std::chrono::milliseconds kQuietFloor{20};

    // How long the line must have been quiet after a time-out before the next request goes,
    // so that a late reply to the overdue request is not taken for the next one's: 3.5
    // characters plus kAdapterHold, in whole milliseconds, and at least kQuietFloor.
    [[nodiscard]] std::chrono::milliseconds quiet_after_timeout() const;

    bool operator==(const LineTiming&) const = default;
};

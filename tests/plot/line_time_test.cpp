/*
 * Checks the serial line timing that limits how fast the plot may sample. A baud code and a mode
 * word become line settings, and from those come the duration of a register read and the intervals
 * long enough to hold one. The expected durations are worked out part by part in microseconds, so
 * a change in framing, silence or turnaround shows up as a wrong sum.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plot/line_time.h"

// How long a status read (22 registers) holds the line, and the sampling intervals offered.

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Intervals = std::vector<milliseconds>;

// The framings of the port settings list, as mode words: none + 1 stop, even, odd, none + 2.
constexpr int kNone1 = 0x03;
// 0x08 adds the parity bit and 0x10 makes it even instead of odd.
constexpr int kEven = 0x03 | 0x08 | 0x10;
constexpr int kOdd = 0x03 | 0x08;
constexpr int kNone2 = 0x03 | 0x04;

TEST(LineTime, BitsPerCharacterFollowTheModeWord) {
    EXPECT_EQ(plot::line_settings_of(12, kNone1).bits_per_character, 10);
    // Start bit, 8 data bits, parity and 1 stop bit make 11; kNone2 also reaches 11, with a second
    // stop bit in place of parity.
    EXPECT_EQ(plot::line_settings_of(12, kEven).bits_per_character, 11);
    EXPECT_EQ(plot::line_settings_of(12, kOdd).bits_per_character, 11);
    EXPECT_EQ(plot::line_settings_of(12, kNone2).bits_per_character, 11);
    EXPECT_EQ(plot::line_settings_of(12, 0x02 | 0x08 | 0x04).bits_per_character, 11);  // 7E2
}

TEST(LineTime, StatusReadAndOfferedIntervalsForEveryBaudRate) {
    const Intervals slow{milliseconds(1000), milliseconds(500), milliseconds(200),
                         milliseconds(100)};
    const Intervals all{milliseconds(1000), milliseconds(500), milliseconds(200), milliseconds(100),
                        milliseconds(50)};
    struct Case {
        std::uint16_t baud_code;
        int mode;
        int baud;
        // 57 characters on the wire, two silences of 3.5 characters (1.75 ms each above 19200
        // baud), 10 ms of turnaround.
        microseconds read;
        Intervals offered;
    };
    // At 9600 baud and 10 bits, 57 characters take 59375 us and the 7 characters of silence 7292
    // us; with the turnaround that is 76.7 ms, so 100 ms is offered and 50 ms is not.
    const Case cases[] = {
        {12, kNone1, 9600, microseconds(59375 + 7292 + 10000), slow},
        {12, kEven, 9600, microseconds(65313 + 8021 + 10000), slow},
        {12, kNone2, 9600, microseconds(65313 + 8021 + 10000), slow},
        {13, kNone1, 19200, microseconds(29688 + 3646 + 10000), all},
        {13, kOdd, 19200, microseconds(32657 + 4010 + 10000), all},
        {14, kNone1, 38400, microseconds(14844 + 3500 + 10000), all},
        {15, kNone1, 57600, microseconds(9896 + 3500 + 10000), all},
        {16, kNone1, 115200, microseconds(4948 + 3500 + 10000), all},
        {16, kEven, 115200, microseconds(5443 + 3500 + 10000), all},
    };
    for (const auto& c : cases) {
        const auto line = plot::line_settings_of(c.baud_code, c.mode);
        EXPECT_EQ(line.baud, c.baud);
        const auto read = plot::register_read_time(line, 22);
        // The slack of 2 us absorbs the rounding of the separate parts.
        EXPECT_NEAR(static_cast<double>(read.count()), static_cast<double>(c.read.count()), 2)
            << c.baud << " mode " << c.mode;
        EXPECT_EQ(plot::offered_intervals(line), c.offered) << c.baud << " mode " << c.mode;
        for (const auto interval : plot::offered_intervals(line)) {
            EXPECT_GT(microseconds(interval), read) << c.baud;
        }
    }
}

TEST(LineTime, AtNineThousandSixHundredTheFramesAloneTakeAboutSixtyMilliseconds) {
    const auto line = plot::line_settings_of(12, kNone1);
    // What remains is 59.4 ms of characters plus 7.3 ms of silence, 66.7 ms, just under the upper
    // limit.
    const auto wire = plot::register_read_time(line, 22) - plot::kTurnaround;
    EXPECT_GT(wire, milliseconds(59));
    EXPECT_LT(wire, milliseconds(67));
}

TEST(LineTime, AnUnknownBaudCodeCountsAsTheSlowestLine) {
    // 0 and 17 lie on either side of the codes 12 to 16 used above.
    EXPECT_EQ(plot::line_settings_of(0, kNone1).baud, 9600);
    EXPECT_EQ(plot::line_settings_of(17, kNone1).baud, 9600);
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>

#include "link/line_timing.h"
#include "link/probe_timing.h"

// A character's time on the line, the quiet the link waits after any time-out, and the
// waits of a probe of the search for boards.

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(LineTiming, CharacterTimesAndTheQuietAfterATimeout) {
    struct Case {
        LineTiming line;
        microseconds character;
        milliseconds quiet;
    };
    const Case cases[] = {
        {{115200, 10}, microseconds(87), milliseconds(20)},  // 0.3 ms + 16 ms: the floor
        {{115200, 11}, microseconds(96), milliseconds(20)},
        {{19200, 11}, microseconds(573), milliseconds(20)},   // 2.0 ms + 16 ms: the floor
        {{9600, 10}, microseconds(1042), milliseconds(20)},   // 3.65 ms + 16 ms
        {{9600, 11}, microseconds(1146), milliseconds(21)},   // 4.01 ms + 16 ms
        {{4800, 11}, microseconds(2292), milliseconds(25)},   // 8.02 ms + 16 ms
        {{1200, 10}, microseconds(8334), milliseconds(46)},   // 29.2 ms + 16 ms
        {{300, 11}, microseconds(36667), milliseconds(145)},  // 128.4 ms + 16 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.line.baud << " baud, " << c.line.bits_per_character << " bits");
        EXPECT_EQ(c.line.characters(1), c.character);
        EXPECT_EQ(c.line.quiet_after_timeout(), c.quiet);
        EXPECT_GE(c.line.quiet_after_timeout(), LineTiming::kQuietFloor);
    }
    // 23 characters at 9600 8N1 are 23.96 ms, rounded up.
    EXPECT_EQ(LineTiming({9600, 10}).characters(23), microseconds(23959));
}

TEST(LineTiming, CodesOfThePortLayer) {
    struct Case {
        std::uint16_t baud_code;
        int mode_word;
        LineTiming line;
    };
    const Case cases[] = {
        {12, 0x03, {9600, 10}},   {13, 0x1B, {19200, 11}},
        {14, 0x0B, {38400, 11}},  {15, 0x07, {57600, 11}},
        {16, 0x03, {115200, 10}}, {11, 0x03, {9600, 10}},  // not a baud code: the slowest
        {17, 0x0E, {9600, 11}},                            // 7E2: 1 + 7 + 1 + 2
        {16, 0x00, {115200, 7}},                           // 5N1
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineTiming::of(c.baud_code, c.mode_word), c.line)
            << c.baud_code << " mode " << c.mode_word;
}

TEST(ProbeTiming, TimeoutInWholeTicksAndTheLinksQuiet) {
    struct Case {
        LineTiming line;
        milliseconds timeout;
    };
    // 90 ms + 4 x (8 + 15 characters), whole 10 ms ticks, at least 100 ms.
    const Case cases[] = {
        {{115200, 10}, milliseconds(100)},  // 98.0 ms: the floor
        {{57600, 10}, milliseconds(110)},   // 106.0 ms
        {{38400, 11}, milliseconds(120)},   // 116.4 ms
        {{19200, 10}, milliseconds(140)},   // 137.9 ms
        {{9600, 10}, milliseconds(190)},    // 185.8 ms
        {{9600, 11}, milliseconds(200)},    // 195.4 ms
        {{1200, 10}, milliseconds(860)},    // 856.7 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.baud << "/" << c.line.bits_per_character);
        const auto probe = ProbeTiming::of(c.line);
        EXPECT_EQ(probe.timeout, c.timeout);
        EXPECT_EQ(probe.quiet, c.line.quiet_after_timeout());
        EXPECT_EQ(probe.silent_probe(), c.timeout + probe.quiet);
    }
}

}  // namespace

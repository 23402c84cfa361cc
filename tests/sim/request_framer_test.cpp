/*
 * Hands RequestFramer pieces of requests with invented arrival times and checks which whole frames
 * come out. A function with a known length is delivered by feed() with its last byte; one without
 * ends at a silence, noticed by expire() or by the next feed(). Times are arguments, so nothing
 * sleeps, and deadline() is set just while bytes are pending.
 */
#include "sim/request_framer.h"

#include <gtest/gtest.h>

#include <vector>

#include "hex_frames.h"
#include "modbus/hex_text.h"

namespace {

using namespace std::chrono_literals;
using sim::RequestFramer;
using sim_test::hex;

const RequestFramer::Clock::time_point t0{};

// Text makes failures readable; hex_text ends with a space, so expected literals do too.
std::vector<std::string> texts(const std::vector<modbus::Frame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) {
        out.push_back(modbus::hex_text(f));
    }
    return out;
}

TEST(RequestFramer, SilenceIsThreeAndAHalfCharactersAtLeastFiftyMilliseconds) {
    EXPECT_EQ(RequestFramer::silence_for_baud(9600), 50ms);
    EXPECT_EQ(RequestFramer::silence_for_baud(1200), 50ms);
    // 3.5 characters of 11 bits are 38.5 bits: 128333.3 us at 300 baud, rounded up. At 9600 baud
    // they take about 4 ms, so the 50 ms minimum applies.
    EXPECT_EQ(RequestFramer::silence_for_baud(300), 128334us);
}

TEST(RequestFramer, EachFunctionEndsByItsLengthRule) {
    // Functions 03, 06 and 40 have a fixed length here. 10 and 41 carry a byte count: 04 in the
    // third frame gives 7 + 4 + 2 = 13 bytes.
    const char* frames[] = {
        "01 03 00 10 00 16 C5 C1",
        "01 06 00 30 00 01 48 05",
        "01 10 00 13 00 02 04 00 00 00 00 B2 B6",
        "01 40 08 03 C0 00 00 04 B8 88",
        "01 41 08 03 C0 10 00 01 04 DE AD BE EF 1D 04",
    };
    for (const char* text : frames) {
        const modbus::Frame frame = hex(text);
        RequestFramer framer(4ms);
        // Byte by byte: the frame is out with its last byte, no silence needed.
        for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
            EXPECT_TRUE(framer.feed({&frame[i], 1}, t0).empty()) << text << " byte " << i;
        }
        EXPECT_EQ(texts(framer.feed({&frame.back(), 1}, t0)),
                  std::vector<std::string>{modbus::hex_text(frame)});
        EXPECT_FALSE(framer.deadline());
    }
}

TEST(RequestFramer, BackToBackRequestsInOneRead) {
    RequestFramer framer(4ms);
    const auto both = hex("01 03 00 10 00 16 C5 C1 01 06 00 30 00 01 48 05");
    EXPECT_EQ(texts(framer.feed(both, t0)),
              (std::vector<std::string>{"01 03 00 10 00 16 C5 C1 ", "01 06 00 30 00 01 48 05 "}));
}

TEST(RequestFramer, PausesInsideAKnownRequestDoNotSplitIt) {
    // A simulator scheduled late sees long gaps between the pieces of one request.
    for (const auto gap : {3ms, 5ms, 50ms, 399ms}) {
        RequestFramer framer(4ms);
        EXPECT_TRUE(framer.feed(hex("01 10 00 13"), t0).empty());
        EXPECT_FALSE(framer.expire(t0 + gap));
        EXPECT_TRUE(framer.feed(hex("00 02 04 00 00"), t0 + gap).empty());
        EXPECT_EQ(texts(framer.feed(hex("00 00 B2 B6"), t0 + 2 * gap)),
                  std::vector<std::string>{"01 10 00 13 00 02 04 00 00 00 00 B2 B6 "})
            << gap.count() << " ms";
    }
}

TEST(RequestFramer, AKnownRequestLeftIncompleteIsAbandoned) {
    RequestFramer framer(4ms);
    EXPECT_TRUE(framer.feed(hex("01 03 00"), t0).empty());
    ASSERT_TRUE(framer.deadline());
    // A known function waits for kAbandon, not for the 4 ms silence.
    EXPECT_EQ(*framer.deadline(), t0 + RequestFramer::kAbandon);
    EXPECT_FALSE(framer.expire(t0 + RequestFramer::kAbandon)) << "nothing worth answering";
    EXPECT_FALSE(framer.deadline());
    // The master tried again after its time-out: the new request is framed on its own.
    EXPECT_EQ(texts(framer.feed(hex("01 03 00 10 00 16 C5 C1"), t0 + 1s)),
              std::vector<std::string>{"01 03 00 10 00 16 C5 C1 "});
    // Also when the loop did not pass in between.
    EXPECT_TRUE(framer.feed(hex("01 06 00"), t0 + 2s).empty());
    // If the old three bytes stayed, 01 06 00 01 06 00 30 00 would be taken for a request.
    EXPECT_EQ(texts(framer.feed(hex("01 06 00 30 00 01 48 05"), t0 + 3s)),
              std::vector<std::string>{"01 06 00 30 00 01 48 05 "});
}

TEST(RequestFramer, UnknownFunctionEndsAtTheSilence) {
    RequestFramer framer(4ms);
    EXPECT_TRUE(framer.feed(hex("01 07 00 00 B0 19"), t0).empty());
    // The silence counts as complete at exactly 4 ms, not before.
    EXPECT_FALSE(framer.expire(t0 + 3ms));
    const auto frame = framer.expire(t0 + 4ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(modbus::hex_text(*frame), "01 07 00 00 B0 19 ");
    EXPECT_FALSE(framer.deadline());
}

TEST(RequestFramer, UnknownFrameFollowedByARequestAfterASilence) {
    RequestFramer framer(4ms);
    EXPECT_TRUE(framer.feed(hex("01 07 00 00 B0 19"), t0).empty());
    // No loop pass in between: the silence is noticed when the next bytes come.
    EXPECT_EQ(texts(framer.feed(hex("01 03 00 10 00 16 C5 C1"), t0 + 10ms)),
              (std::vector<std::string>{"01 07 00 00 B0 19 ", "01 03 00 10 00 16 C5 C1 "}));
}

TEST(RequestFramer, OverlongNoiseIsSkippedUntilTheSilence) {
    RequestFramer framer(4ms);
    // 1000 bytes exceed the 256 a Modbus RTU frame may have, and function 07 has no length rule to
    // end them.
    const modbus::Frame noise(1000, 0x07);
    EXPECT_TRUE(framer.feed(noise, t0).empty());
    EXPECT_FALSE(framer.expire(t0 + 4ms)) << "nothing worth answering";
    // One frame: the noise is neither delivered nor joined to the request.
    EXPECT_EQ(framer.feed(hex("01 03 00 10 00 16 C5 C1"), t0 + 5ms).size(), 1u);
}

}  // namespace

#include "sim/line_timing.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sim::LineTiming;

const LineTiming::Clock::time_point t0{};

TEST(LineTiming, ACharacterTakesItsBitsAtTheBaudRate) {
    EXPECT_EQ(LineTiming(9600, 10).character(), 1041666ns);
    EXPECT_EQ(LineTiming(9600, 11).character(), 1145833ns);
    EXPECT_EQ(LineTiming(115200, 10).character(), 86805ns);
    EXPECT_EQ(LineTiming(115200, 11).character(), 95486ns);
}

TEST(LineTiming, BytesArriveOneCharacterAfterTheOneBefore) {
    LineTiming line(9600, 10);
    const auto c = line.character();
    EXPECT_EQ(line.arrivals(3, t0), (std::vector{t0 + c, t0 + 2 * c, t0 + 3 * c}));
    // Read while the line is still busy with the first three: they queue behind them.
    EXPECT_EQ(line.arrivals(2, t0 + c), (std::vector{t0 + 4 * c, t0 + 5 * c}));
    // Read after the line fell idle: from the moment they were read.
    EXPECT_EQ(line.arrivals(1, t0 + 1s), (std::vector{t0 + 1s + c}));
    EXPECT_TRUE(line.arrivals(0, t0 + 2s).empty());
    EXPECT_EQ(line.arrivals(1, t0 + 1s + c), (std::vector{t0 + 1s + 2 * c}));
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>

#include "link/communication.h"
#include "tests/support/link_rig.h"

// After a time-out the link sends nothing until the line has been quiet for the line's own
// quiet, with a clock the test moves by hand.

namespace {

class QuietLink : public ::testing::Test, protected LinkRig {
  protected:
    QuietLink() { use_manual_clock(); }

    void read(std::uint16_t start, std::uint16_t count) {
        auto c = comm.command();
        ASSERT_TRUE(c);
        c.read_registers(start, count);
    }
};

// The quiet after a time-out is the port's line time, whatever the request: 3.5 characters
// plus the adapter's hold, at least 20 ms (see LineTiming). A caller that sleeps is told
// when it ends.
TEST_F(QuietLink, TheQuietAfterATimeoutFollowsThePortsLine) {
    struct Case {
        std::uint16_t baud_code;
        std::uint16_t parity_code;
        std::uint16_t stop_bits_code;
        int quiet_ms;
    };
    const Case cases[] = {
        {16, 0, 0, 20},     // 115200 8N1: 0.3 ms + 16 ms, the floor
        {12, 0, 0, 20},     // 9600 8N1: 3.65 ms + 16 ms
        {12, 0x18, 0, 21},  // 9600 8E1: 4.01 ms + 16 ms
        {12, 0, 0x04, 21},  // 9600 8N2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "baud code " << c.baud_code << " parity "
                                        << c.parity_code << " stop " << c.stop_bits_code);
        usart.baud_code = c.baud_code;
        usart.parity_code = c.parity_code;
        usart.stop_bits_code = c.stop_bits_code;
        clock.advance(std::chrono::seconds(2));
        read(64, 19);
        EXPECT_EQ(comm.due_at(), clock.now() + std::chrono::seconds(1));  // the usual second
        age(100);
        ASSERT_TRUE(comm.take_timeout().taken);
        const auto timed_out = clock.now();
        clock.advance(std::chrono::milliseconds(c.quiet_ms - 1));
        EXPECT_FALSE(comm.command(false));
        EXPECT_EQ(comm.due_at(), timed_out + std::chrono::milliseconds(c.quiet_ms));
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(comm.command(false));
    }
}

// The quiet counts from the tick that found the request overdue: a worker that comes late to
// take the time-out does not make the next request wait longer.
TEST_F(QuietLink, TheQuietCountsFromTheTimeoutNotFromItsTaking) {
    read(0, 5);
    age(100);
    const auto overdue = clock.now();
    clock.advance(std::chrono::milliseconds(15));
    ASSERT_TRUE(comm.take_timeout().taken);
    clock.advance(std::chrono::milliseconds(4));
    EXPECT_FALSE(comm.command(false));
    EXPECT_EQ(comm.due_at(), overdue + std::chrono::milliseconds(20));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(comm.command(false));

    // A byte after the time-out still moves the end of the quiet on.
    {
        auto c = comm.command(false);
        c.read_registers(0, 5);
    }
    age(100);
    clock.advance(std::chrono::milliseconds(15));
    feed({0x55});
    ASSERT_TRUE(comm.take_timeout().taken);
    clock.advance(std::chrono::milliseconds(19));
    EXPECT_FALSE(comm.command(false));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(comm.command(false));
}

}  // namespace

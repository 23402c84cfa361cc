// The link's time: the tick's thresholds, time-outs and the quiet line after them, and a link
// held by a search for its probes.
#include "tests/link/link_fixture.h"

namespace {

TEST_F(Link, TickThresholds) {
    // broadcast: free after 30 ticks, no time-out
    comm.address = 0;
    read(0, 5);
    for (int i = 0; i < 29; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.waiting, 1);
    comm.on_tick();
    EXPECT_EQ(comm.waiting, 0);
    for (int i = 0; i < 200; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.timeout_flag, 0);

    // write lock released at 50
    comm.address = 1;
    {
        auto c = comm.command();
        c.raise_write_lock();
        c.write_register(48, 1);
    }
    feed(kAck06);
    for (int i = 0; i < 49; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.write_lock, 1);
    comm.on_tick();
    EXPECT_EQ(comm.write_lock, 0);

    // time-out raised at 100, the worker woken
    read(16, 22);
    const int before = wakes;
    for (int i = 0; i < 99; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.timeout_flag, 0);
    comm.on_tick();
    EXPECT_EQ(comm.timeout_flag, 1);
    EXPECT_EQ(wakes, before + 1);

    // the count stops at 6000
    for (int i = 0; i < 7000; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.tick, 6000);
}

TEST_F(Link, TicksFromBeforeTheSendDoNotAgeTheRequest) {
    const auto before = COMMUNICATION::Clock::now();
    read(16, 22);
    for (int i = 0; i < 200; ++i)
        comm.on_tick(before);
    EXPECT_EQ(comm.tick, 0);
    EXPECT_EQ(comm.timeout_flag, 0);
    for (int i = 0; i < 100; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.timeout_flag, 1);
}

class TimedLink : public Link {
  protected:
    TimedLink() { use_manual_clock(); }
};

TEST_F(TimedLink, TakingATimeoutDropsTheBytesOfAReplyCutShort) {
    read(16, 22);
    usart.auto_refresh = 1;
    Bytes reply = read_reply(1, 22);
    feed(Bytes(reply.begin(), reply.begin() + 20));
    age(100);
    const auto t = comm.take_timeout();
    EXPECT_TRUE(t.taken);
    EXPECT_TRUE(t.automatic);
    EXPECT_EQ(comm.waiting, 0);
    EXPECT_EQ(usart.auto_refresh, 0);
    EXPECT_FALSE(comm.take_timeout().taken);  // reported once

    clock.advance(std::chrono::milliseconds(20));  // the quiet of 9600 baud, 8N1
    read(16, 22);
    feed(reply);
    EXPECT_EQ(comm.reply_len, 49);
}

TEST_F(TimedLink, AfterATimeoutTheNextRequestWaitsForAQuietLine) {
    read(0, 5);
    age(100);
    ASSERT_TRUE(comm.take_timeout().taken);

    // The late reply to the overdue read arrives: it is thrown away, and the line has to be
    // quiet again (20 ms at 9600 baud, 8N1) before the next request may go.
    clock.advance(std::chrono::milliseconds(15));
    feed(read_reply(1, 5));
    EXPECT_EQ(comm.reply_len, 0);
    clock.advance(std::chrono::milliseconds(19));
    EXPECT_FALSE(comm.command(false));
    clock.advance(std::chrono::milliseconds(1));
    {
        auto c = comm.command(false);
        ASSERT_TRUE(c);
        c.read_registers(208, 5);
    }
    EXPECT_TRUE(form.boxes().empty());  // waiting for the line is no error

    // A line that never falls quiet holds the link for a bounded time only.
    age(100);
    ASSERT_TRUE(comm.take_timeout().taken);
    for (int i = 0; i < 99; ++i) {
        clock.advance(std::chrono::milliseconds(10));
        feed({0x55});
        EXPECT_FALSE(comm.command(false)) << i;
    }
    clock.advance(std::chrono::milliseconds(10));
    feed({0x55});
    EXPECT_TRUE(comm.command(false));
}

TEST_F(TimedLink, ThresholdsFallDueCountedFromTheSend) {
    using std::chrono::milliseconds;
    EXPECT_FALSE(comm.due_at());
    const auto sent = clock.now();
    read(16, 22);
    EXPECT_EQ(comm.due_at(), sent + milliseconds(1000));

    // A write acknowledged 300 ms after its send stays locked until 500 ms after the send.
    age(100);
    ASSERT_TRUE(comm.take_timeout().taken);
    clock.advance(milliseconds(1003));
    const auto write_sent = clock.now();
    {
        auto c = comm.command();
        ASSERT_TRUE(c);
        c.raise_write_lock();
        c.write_register(48, 1);
    }
    clock.advance(milliseconds(300));
    feed(with_crc({0x01, 0x06, 0x00, 0x30, 0x00, 0x01}));
    ASSERT_EQ(comm.waiting, 0);
    EXPECT_EQ(comm.due_at(), write_sent + milliseconds(500));
    age(20);
    EXPECT_EQ(comm.due_at(), write_sent + milliseconds(500));

    // A broadcast frees the link 300 ms after its send.
    age(30);
    ASSERT_TRUE(comm.idle());
    comm.address = 0;
    const auto broadcast_sent = clock.now();
    {
        auto c = comm.command();
        c.raise_write_lock();
        c.write_register(48, 1);
    }
    EXPECT_EQ(comm.due_at(), broadcast_sent + milliseconds(300));
}

TEST_F(TimedLink, AgeingTellsTheTicksToTheNextThreshold) {
    EXPECT_FALSE(comm.ageing());
    read(16, 22);
    ASSERT_TRUE(comm.ageing());
    EXPECT_EQ(comm.ageing(), 100);
    age(40);
    EXPECT_EQ(comm.ageing(), 60);
    age(60);
    EXPECT_FALSE(comm.ageing());  // raised: the worker takes it from here
    ASSERT_TRUE(comm.take_timeout().taken);

    clock.advance(std::chrono::seconds(1));
    {
        auto c = comm.command();
        c.raise_write_lock();
        c.write_register(48, 1);
    }
    EXPECT_EQ(comm.ageing(), 50);
    feed(kAck06);
    age(20);
    EXPECT_EQ(comm.ageing(), 30);
    age(30);
    EXPECT_FALSE(comm.ageing());

    // A write lock raised by a command that failed long after the last send: the next tick.
    clock.advance(std::chrono::seconds(5));
    {
        auto c = comm.command();
        c.raise_write_lock();
        c.fail("'x' is not a valid integer value");
    }
    EXPECT_EQ(comm.ageing(), 1);
    age(1);
    EXPECT_TRUE(comm.idle());

    // The same right after start, when the timer has not counted yet: the count catches up
    // with the time slept through.
    COMMUNICATION fresh{usart, english};
    fresh.set_port_open(true);
    {
        auto c = fresh.command();
        c.raise_write_lock();
        c.fail("'x' is not a valid integer value");
    }
    EXPECT_EQ(fresh.ageing(), 50);
    fresh.catch_up(COMMUNICATION::Clock::now());
    EXPECT_EQ(fresh.ageing(), 1);
    fresh.on_tick();
    EXPECT_TRUE(fresh.idle());

    comm.address = 0;
    read(0, 5);
    EXPECT_EQ(comm.ageing(), 30);
    age(30);
    EXPECT_FALSE(comm.ageing());
    EXPECT_TRUE(comm.idle());
}

}  // namespace

namespace {

class HeldLink : public TimedLink {
  protected:
    HeldLink() {
        comm.attach(
            &form, [this] { ++wakes; }, [this] { ++ageing_started; }, [this] { ++ageing_started; });
    }
    // A scan's probe: read 0..4 of slave with a short time-out.
    bool probe(std::uint8_t slave, int timeout_ms, int quiet_ms) {
        auto c = comm.held_command();
        if (!c)
            return false;
        c.to(slave);
        c.reply_timeout(std::chrono::milliseconds(timeout_ms), std::chrono::milliseconds(quiet_ms));
        c.read_registers(0, 5);
        return true;
    }
    int ageing_started = 0;
};

}  // namespace

TEST_F(HeldLink, WhileHeldOnlyTheHolderSends) {
    ASSERT_TRUE(comm.hold());
    EXPECT_FALSE(comm.hold());  // one holder at a time
    EXPECT_FALSE(comm.command());
    EXPECT_TRUE(form.boxes().empty());  // busy, as while a request waits
    ASSERT_TRUE(probe(7, 100, 20));
    EXPECT_EQ(serial.written.back(), with_crc({0x07, 0x03, 0x00, 0x00, 0x00, 0x05}));
    feed(read_reply(7, 5));
    EXPECT_EQ(comm.reply_len, 15);
    (void)comm.take_reply();
    EXPECT_FALSE(comm.command());
    comm.release_hold();
    EXPECT_FALSE(comm.held());
    EXPECT_TRUE(comm.command());
    EXPECT_FALSE(comm.held_command());  // nobody holds it: the holder's guard is shut
}

TEST_F(HeldLink, AShortTimeoutAndItsQuietEndTheProbeAndWakeTheWorkerForTheNext) {
    ASSERT_TRUE(comm.hold());
    ASSERT_TRUE(probe(3, 95, 20));
    EXPECT_EQ(comm.ageing(), 10);  // 95 ms: whole ticks, rounded up
    EXPECT_EQ(comm.due_at(), clock.now() + std::chrono::milliseconds(100));
    age(9);
    EXPECT_EQ(comm.timeout_flag, 0);
    const int before = wakes;
    age(1);
    EXPECT_EQ(comm.timeout_flag, 1);
    EXPECT_EQ(wakes, before + 1);
    ASSERT_TRUE(comm.take_timeout().taken);

    // The next probe finds the line settling: refused, with the tick told to wake the worker
    // once the 20 ms of quiet have passed.
    const int started = ageing_started;
    EXPECT_FALSE(probe(4, 95, 20));
    EXPECT_EQ(ageing_started, started + 1);
    EXPECT_EQ(comm.ageing(), 2);
    age(1);
    EXPECT_EQ(wakes, before + 1);
    age(1);
    EXPECT_EQ(wakes, before + 2);
    EXPECT_FALSE(comm.ageing());  // nothing ages any more
    ASSERT_TRUE(probe(4, 95, 20));

    // A late reply from slave 3 is not taken for slave 4's.
    feed(read_reply(3, 5));
    EXPECT_EQ(comm.reply_len, 0);
    feed(read_reply(4, 5));
    EXPECT_EQ(comm.reply_len, 15);
}

TEST_F(HeldLink, TheNextRequestHasTheUsualSecondAgain) {
    ASSERT_TRUE(comm.hold());
    ASSERT_TRUE(probe(3, 100, 20));
    age(10);
    ASSERT_TRUE(comm.take_timeout().taken);
    clock.advance(std::chrono::milliseconds(20));
    comm.release_hold();
    read(0, 5);
    EXPECT_EQ(comm.ageing(), 100);
    // ... and the line's quiet after its time-out.
    age(100);
    ASSERT_TRUE(comm.take_timeout().taken);
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_FALSE(comm.command(false));
    // Whoever found the line settling (a download's next chunk, say) is woken once it is
    // quiet: nobody else would ever wake the worker for it.
    EXPECT_EQ(comm.ageing(), 1);
    const int before = wakes;
    age(1);
    EXPECT_EQ(wakes, before + 1);
    EXPECT_TRUE(comm.command(false));
}

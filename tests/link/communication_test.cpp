#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "link/communication.h"
#include "tests/support/link_rig.h"

namespace {

// A read reply of count registers holding 0, 1, 2, ...
Bytes read_reply(std::uint8_t slave, std::uint8_t count) {
    std::vector<std::uint16_t> words(count);
    std::iota(words.begin(), words.end(), 0);
    return words_reply(words, slave);
}

class Link : public ::testing::Test, protected LinkRig {
  protected:
    Link() {
        comm.attach(&form, [this] { ++wakes; });
    }

    void feed_one_by_one(const Bytes& bytes) {
        for (std::uint8_t b : bytes)
            feed({b});
    }
    void read(std::uint16_t start, std::uint16_t count) {
        auto c = comm.command();
        ASSERT_TRUE(c);
        c.read_registers(start, count);
    }

    int wakes = 0;
};

TEST_F(Link, GuardWarnsWhenThePortIsClosedAndIsSilentWhenBusy) {
    usart.port_open = 0;
    EXPECT_FALSE(comm.command());
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0], (ui::MessageBox{ui::BoxKind::Warning, "警告：", "串口未打开！"}));
    english = 1;
    EXPECT_FALSE(comm.command());
    EXPECT_EQ(form.boxes()[1],
              (ui::MessageBox{ui::BoxKind::Warning, "warning：", "Serial port not open！"}));

    form.clear_boxes();
    usart.port_open = 1;
    read(16, 22);
    EXPECT_FALSE(comm.command());  // waiting
    comm.waiting = 0;
    comm.write_lock = 1;
    EXPECT_FALSE(comm.command());  // locked
    EXPECT_TRUE(form.boxes().empty());
    EXPECT_EQ(serial.written.size(), 1u);
}

TEST_F(Link, SendRecordsTheRequestWritesTheFrameAndShowsItsHex) {
    comm.tick = 77;
    read(16, 22);
    EXPECT_EQ(serial.written.back(), (Bytes{0x01, 0x03, 0x00, 0x10, 0x00, 0x16, 0xC5, 0xC1}));
    EXPECT_EQ(form.control("Edit1").text, "01 03 00 10 00 16 C5 C1 ");
    EXPECT_EQ(comm.waiting, 1);
    EXPECT_EQ(comm.tick, 0);
    EXPECT_EQ(comm.start_addr, 16u);
}

TEST_F(Link, PositionResetAndBroadcastFrames) {
    {
        auto c = comm.command();
        const std::uint16_t zero[] = {0, 0};
        c.write_registers(19, zero);
    }
    EXPECT_EQ(serial.written.back(),
              (Bytes{0x01, 0x10, 0x00, 0x13, 0x00, 0x02, 0x04, 0, 0, 0, 0, 0xB2, 0xB6}));
    comm.waiting = 0;
    comm.address = 0;
    read(0, 5);
    EXPECT_EQ(serial.written.back()[0], 0x00);
}

TEST_F(Link, WritesSendTheWordsTheCallerHandsOver) {
    {
        auto c = comm.command();
        const std::uint32_t words[] = {32, 33, 34, 35};
        c.write_memory(0x0803C080, words);
    }
    const Bytes& f = serial.written.back();
    ASSERT_EQ(f.size(), 27u);
    EXPECT_EQ((Bytes{f.begin(), f.begin() + 9}),
              (Bytes{0x01, 0x41, 0x08, 0x03, 0xC0, 0x80, 0x00, 0x04, 0x10}));
    EXPECT_EQ((Bytes{f.begin() + 9, f.begin() + 25}),
              (Bytes{0, 0, 0, 32, 0, 0, 0, 33, 0, 0, 0, 34, 0, 0, 0, 35}));
    EXPECT_EQ(comm.start_addr, 0x0803C080u);

    comm.waiting = 0;
    {
        auto c = comm.command();
        c.write_register(49, 0xFFFF);
    }
    EXPECT_EQ(serial.written.back(), (Bytes{0x01, 0x06, 0x00, 0x31, 0xFF, 0xFF, 0xD9, 0xB5}));
}

TEST_F(Link, OneRequestPerCommand) {
    auto c = comm.command();
    c.read_registers(16, 22);
    EXPECT_FALSE(c);
    c.read_registers(0, 5);
    const std::uint16_t words[] = {1};
    c.write_registers(208, words);
    EXPECT_EQ(serial.written.size(), 1u);
}

struct Assembly {
    const char* name;
    std::uint8_t function;  // request in flight: 0x03 (count 22) or 0x06
    Bytes incoming;
    bool one_by_one;
    std::size_t reply_len;  // 0 = nothing handed on
    int waiting_after;
    bool reply_is_tail = false;  // the reply handed on ends the incoming bytes
};

class AssemblyTest : public Link, public ::testing::WithParamInterface<Assembly> {};

TEST_P(AssemblyTest, CompletesByTheFunctionCodesRule) {
    const auto& c = GetParam();
    {
        auto cmd = comm.command();
        if (c.function == 0x03) {
            cmd.read_registers(16, 22);
        } else {
            cmd.write_register(48, 1);
        }
    }
    if (c.one_by_one) {
        feed_one_by_one(c.incoming);
    } else {
        feed(c.incoming);
    }
    EXPECT_EQ(static_cast<std::size_t>(comm.reply_len), c.reply_len);
    if (c.reply_len > 0) {
        const auto first = c.reply_is_tail ? c.incoming.end() - comm.reply_len : c.incoming.begin();
        EXPECT_TRUE(std::equal(comm.reply.begin(), comm.reply.begin() + comm.reply_len, first));
    }
    EXPECT_EQ(comm.waiting, c.waiting_after);
    EXPECT_EQ(serial.queued(), 0u);
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kAck06 = with_crc({0x01, 0x06, 0x00, 0x30, 0x00, 0x01});

Bytes with_byte(Bytes frame, std::size_t at, std::uint8_t value) {
    frame[at] = value;
    return frame;
}

// Anything that is not the answer to the request in flight is thrown away and the request
// keeps waiting: it ends in its reply or in the time-out, never in nothing.
INSTANTIATE_TEST_SUITE_P(
    Frames, AssemblyTest,
    ::testing::Values(
        Assembly{"status_at_once", 0x03, read_reply(1, 22), false, 49, 0},
        Assembly{"status_byte_by_byte", 0x03, read_reply(1, 22), true, 49, 0},
        Assembly{"second_frame_dropped", 0x03, concat(read_reply(1, 22), {0x01, 0x03, 0x2C}), false,
                 49, 0},
        Assembly{"exception_at_5", 0x03, with_crc({0x01, 0x83, 0x02}), true, 5, 0},
        Assembly{"other_slave_keeps_waiting", 0x03, read_reply(2, 22), false, 0, 1},
        Assembly{"other_slave_then_reply", 0x03, concat(read_reply(2, 2), read_reply(1, 22)), true,
                 49, 0, true},
        // Noise before the reply: the reply is found behind it, however the bytes come.
        Assembly{"noise_before_reply_in_one_read", 0x03, concat({0x55, 0x01}, read_reply(1, 22)),
                 false, 49, 0, true},
        Assembly{"noise_then_reply_byte_by_byte", 0x03, concat({0x55, 0xF0}, read_reply(1, 22)),
                 true, 49, 0, true},
        Assembly{"noise_holding_the_address", 0x03,
                 concat({0x01, 0x55, 0x01, 0x01}, read_reply(1, 22)), false, 49, 0, true},
        Assembly{"noise_holding_the_address_byte_by_byte", 0x03,
                 concat({0x01, 0x55, 0x01, 0x01}, read_reply(1, 22)), true, 49, 0, true},
        Assembly{"noise_holding_address_and_function", 0x03,
                 concat({0x01, 0x03, 0x01, 0x7F}, read_reply(1, 22)), true, 49, 0, true},
        Assembly{"noise_before_exception", 0x03, concat({0xFF, 0x01}, with_crc({0x01, 0x83, 0x02})),
                 false, 5, 0, true},
        Assembly{"noise_before_ack", 0x06, concat({0x00, 0xFF, 0x01}, kAck06), false, 8, 0, true},
        Assembly{"other_slave_then_reply_in_one_read", 0x03,
                 concat(read_reply(2, 2), read_reply(1, 22)), false, 49, 0, true},
        // Noise that holds the whole header is the reply's start: its CRC decides.
        Assembly{"header_in_noise_starts_the_frame", 0x03,
                 concat({0x01, 0x03, 0x2C}, read_reply(1, 22)), false, 49, 0},
        Assembly{"unknown_code_keeps_waiting", 0x03, with_crc({0x01, 0x07, 0x00}), false, 0, 1},
        Assembly{"unknown_code_then_reply", 0x03,
                 concat(with_crc({0x01, 0x07, 0x00}), read_reply(1, 22)), true, 49, 0, true},
        Assembly{"exception_of_another_function", 0x03, with_crc({0x01, 0x86, 0x02}), true, 0, 1},
        Assembly{"byte_count_damaged_down", 0x03, with_byte(read_reply(1, 22), 2, 0x2B), true, 0,
                 1},
        Assembly{"byte_count_damaged_up", 0x03, with_byte(read_reply(1, 22), 2, 0x2D), false, 0, 1},
        Assembly{"ack_06", 0x06, kAck06, false, 8, 0},
        // a late 03 reply while a 06 waits: thrown away, the 06 keeps waiting
        Assembly{"late_reply_thrown_away", 0x06, read_reply(1, 22), false, 0, 1},
        Assembly{"late_reply_then_ack", 0x06, concat(read_reply(1, 5), kAck06), true, 8, 0, true},
        // a read reply whose byte count is not the one requested
        Assembly{"wrong_byte_count", 0x03, read_reply(1, 5), false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Link, NeverWritesPastTheBufferAndLeavesTheExcessQueued) {
    read(16, 22);
    Bytes stream = read_reply(1, 22);
    stream.resize(600, 0xAA);
    feed(stream);
    EXPECT_EQ(comm.reply_len, 49);
    EXPECT_EQ(serial.queued(), 600u - 512u);
}

TEST_F(Link, TheAnswerComesFromTheBoardTheRequestWentTo) {
    // The slave address field changes while a read waits.
    read(16, 22);
    comm.address = 2;
    feed(read_reply(2, 22));
    EXPECT_EQ(comm.reply_len, 0);
    EXPECT_EQ(comm.waiting, 1);
    feed(read_reply(1, 22));
    EXPECT_EQ(comm.reply_len, 49);

    // A broadcast ends by its pause even when the address changed meanwhile.
    comm.address = 0;
    read(0, 5);
    comm.address = 1;
    for (int i = 0; i < 30; ++i)
        comm.on_tick();
    EXPECT_EQ(comm.waiting, 0);
    EXPECT_EQ(comm.timeout_flag, 0);
}

TEST_F(Link, BytesWithNoRequestWaitingAreDropped) {
    read(16, 22);
    comm.waiting = 0;  // e.g. taken as a time-out
    feed(read_reply(1, 22));
    EXPECT_EQ(comm.reply_len, 0);
    EXPECT_EQ(usart.rx_count, 0);
}

TEST_F(Link, EverySendStartsFromAnEmptyReceiveState) {
    // Stray bytes taken in while idle, and bytes still waiting in the port at the send,
    // cannot join the next reply.
    struct Case {
        const char* name;
        Bytes taken_in;  // handed to reply assembly while idle
        Bytes in_port;   // left queued in the port, unread
    };
    const Case cases[] = {
        {"start_of_a_read_reply", {0x01, 0x03, 0x04}, {}},
        {"start_of_an_ack", {0x01, 0x06}, {}},
        {"queued_in_the_port", {}, {0x01, 0x03, 0x04}},
        {"both", {0x01}, {0x06, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm.waiting = 0;
        feed(c.taken_in);
        serial.queue(c.in_port);
        read(64, 2);
        EXPECT_EQ(serial.queued(), 0u);
        feed(words_reply({7, 8}));
        ASSERT_EQ(comm.reply_len, 9);
        const auto taken = comm.take_reply();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->bytes, words_reply({7, 8}));
        EXPECT_EQ(taken->start_addr, 64u);
    }
}

TEST_F(Link, ARequestInterruptedByAStrayByteDoesNotLeaveItsDataForTheNext) {
    read(64, 2);
    feed({0x01, 0x03, 0x04, 0x00});  // cut short: the time-out follows
    for (int i = 0; i < 100; ++i)
        comm.on_tick();
    ASSERT_TRUE(comm.take_timeout().taken);
    use_manual_clock();
    clock.advance(std::chrono::seconds(2));
    read(96, 2);
    feed(words_reply({5, 6}));
    const auto taken = comm.take_reply();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bytes, words_reply({5, 6}));
    EXPECT_EQ(taken->start_addr, 96u);
}

TEST_F(Link, ReplyCarriesTheStartOfTheRequestItAnswers) {
    read(16, 22);
    feed(read_reply(1, 22));
    EXPECT_EQ(wakes, 1);
    read(0, 5);  // a new request before the dispatcher ran
    const auto taken = comm.take_reply();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->start_addr, 16u);
    EXPECT_EQ(taken->bytes.size(), 49u);
    EXPECT_EQ(comm.reply_len, 0);
    EXPECT_FALSE(comm.take_reply());
}

TEST_F(Link, ReplyCarriesTheFunctionOfTheRequestItAnswers) {
    // A damaged frame may say anything about itself; the request in flight is what counts.
    struct Case {
        const char* name;
        bool memory_write;  // the request: a 0x41 chunk, else a 03 read
        Bytes incoming;
        std::uint8_t function;
    };
    Bytes damaged_ack = with_crc({0x01, 0x41, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x04});
    damaged_ack[9] ^= 0xFF;
    const Case cases[] = {
        {"acknowledged", true, with_crc({0x01, 0x41, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x04}), 0x41},
        {"exception", true, with_crc({0x01, 0xC1, 0x04}), 0x41},
        {"damaged", true, damaged_ack, 0x41},
        {"read", false, read_reply(1, 22), 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm.waiting = 0;
        if (c.memory_write) {
            auto cmd = comm.command();
            const std::uint32_t words[] = {1, 2, 3, 4};
            cmd.write_memory(0x0803C000, words);
        } else {
            read(16, 22);
        }
        feed(c.incoming);
        const auto taken = comm.take_reply();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->bytes, c.incoming);
        EXPECT_EQ(taken->function, c.function);
    }
}

TEST_F(Link, ReleasingTheWriteLockWakesTheWorkerOnce) {
    // The worker sleeps until woken; a download's next chunk waits for the release.
    struct Case {
        const char* name;
        std::uint8_t address;
        bool write_lock;
        int release_tick;  // 0: nothing is released
    };
    const Case cases[] = {
        {"write lock", 1, true, 50},
        {"broadcast pause", 0, true, 30},
        {"no lock", 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm.waiting = 0;
        comm.write_lock = 0;
        comm.address = c.address;
        {
            auto cmd = comm.command();
            ASSERT_TRUE(cmd);
            if (c.write_lock)
                cmd.raise_write_lock();
            cmd.write_register(48, 1);
        }
        if (c.address != 0)
            feed(kAck06);  // answered at once: no time-out to wake for
        const int before = wakes;
        for (int t = 1; t <= 99; ++t) {
            comm.on_tick();
            const int expected = c.release_tick != 0 && t >= c.release_tick ? 1 : 0;
            ASSERT_EQ(wakes - before, expected) << "tick " << t;
        }
        EXPECT_EQ(comm.write_lock, 0);
    }
}

TEST_F(Link, ConfirmationOnlyForAnIntactAcknowledgementOfALockedWrite) {
    struct Case {
        std::uint8_t write_lock;
        Bytes ack;
        bool confirmed;
    };
    Bytes damaged = with_crc({0x01, 0x10, 0x00, 0x40, 0x00, 0x13});
    std::swap(damaged[6], damaged[7]);
    const Case cases[] = {
        {1, with_crc({0x01, 0x10, 0x00, 0x40, 0x00, 0x13}), true},
        {0, kAck06, false},
        {1, damaged, false},
    };
    for (const auto& c : cases) {
        form.clear_boxes();
        comm.waiting = 0;
        comm.write_lock = 0;
        {
            auto cmd = comm.command();
            if (c.write_lock)
                cmd.raise_write_lock();
            if (c.ack[1] == 0x10) {
                const std::vector<std::uint16_t> words(19, 0);
                cmd.write_registers(64, words);
            } else {
                cmd.write_register(48, 1);
            }
        }
        feed(c.ack);
        EXPECT_EQ(comm.reply_len, 8);
        if (c.confirmed) {
            ASSERT_EQ(form.boxes().size(), 1u);
            EXPECT_EQ(form.boxes()[0],
                      (ui::MessageBox{ui::BoxKind::Confirmation, "提示：", "设置成功！"}));
        } else {
            EXPECT_TRUE(form.boxes().empty());
        }
        EXPECT_EQ(comm.write_lock, c.write_lock);
    }
}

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

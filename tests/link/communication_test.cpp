// The link's one transaction: the guard, what a send records and writes, reply assembly by the
// function code's rule, matching a reply to its request, and the write lock's confirmation.
// Its time (ticks, time-outs, the quiet line, a held link) is in ageing_test.cpp.
#include "tests/link/link_fixture.h"

namespace {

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

}  // namespace

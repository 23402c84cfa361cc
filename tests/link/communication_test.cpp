#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "modbus/communication.h"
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
    image.set_word(19, 0);
    image.set_word(20, 0);
    {
        auto c = comm.command();
        c.write_registers(19, 2);
    }
    EXPECT_EQ(serial.written.back(),
              (Bytes{0x01, 0x10, 0x00, 0x13, 0x00, 0x02, 0x04, 0, 0, 0, 0, 0xB2, 0xB6}));
    comm.waiting = 0;
    comm.address = 0;
    read(0, 5);
    EXPECT_EQ(serial.written.back()[0], 0x00);
}

TEST_F(Link, WriteMemoryTakesItsWordsFromTheProgramImageAndNeverReadsOutside) {
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<std::uint32_t>(i);
    {
        auto c = comm.command();
        c.write_memory(0x0803C080, 4);
    }
    const Bytes& f = serial.written.back();
    ASSERT_EQ(f.size(), 27u);
    EXPECT_EQ((Bytes{f.begin() + 9, f.begin() + 25}),
              (Bytes{0, 0, 0, 32, 0, 0, 0, 33, 0, 0, 0, 34, 0, 0, 0, 35}));

    comm.waiting = 0;
    for (auto [address, count] : {std::pair{0x0803DFF0u, 8}, {0x0803BFFCu, 1}, {0x0803C002u, 1}}) {
        auto c = comm.command();
        c.write_memory(address, static_cast<std::uint16_t>(count));
    }
    EXPECT_EQ(serial.written.size(), 1u);
    EXPECT_EQ(comm.waiting, 0);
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
            image.set_word(48, 1);
            cmd.write_register(48);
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

INSTANTIATE_TEST_SUITE_P(
    Frames, AssemblyTest,
    ::testing::Values(Assembly{"status_at_once", 0x03, read_reply(1, 22), false, 49, 0},
                      Assembly{"status_byte_by_byte", 0x03, read_reply(1, 22), true, 49, 0},
                      Assembly{"second_frame_dropped", 0x03,
                               concat(read_reply(1, 22), {0x01, 0x03, 0x2C}), false, 49, 0},
                      Assembly{"exception_at_5", 0x03, with_crc({0x01, 0x83, 0x02}), true, 5, 0},
                      Assembly{"other_slave_frees_link", 0x03, read_reply(2, 22), false, 0, 0},
                      Assembly{"unknown_code_dropped", 0x03, {0x01, 0x07}, false, 0, 1},
                      Assembly{"ack_06", 0x06, kAck06, false, 8, 0},
                      // a late 03 reply while a 06 waits: swallowed whole, the 06 keeps waiting
                      Assembly{"late_reply_swallowed", 0x06, read_reply(1, 22), true, 0, 1},
                      Assembly{"late_reply_then_ack", 0x06, concat(read_reply(1, 5), kAck06), true,
                               8, 0, true},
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

TEST_F(Link, CompleteFrameWithNoRequestWaitingIsDropped) {
    read(16, 22);
    comm.waiting = 0;  // e.g. taken as a time-out
    feed(read_reply(1, 22));
    EXPECT_EQ(comm.reply_len, 0);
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
            if (c.ack[1] == 0x10) {
                cmd.write_registers(64, 19);
            } else {
                cmd.write_register(48);
            }
            if (c.write_lock)
                cmd.raise_write_lock();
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
        c.write_register(48);
        c.raise_write_lock();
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

TEST_F(Link, TakingATimeoutDropsTheBytesOfAReplyCutShort) {
    read(16, 22);
    usart.auto_refresh = 1;
    Bytes reply = read_reply(1, 22);
    feed(Bytes(reply.begin(), reply.begin() + 20));
    for (int i = 0; i < 100; ++i)
        comm.on_tick();
    const auto t = comm.take_timeout();
    EXPECT_TRUE(t.taken);
    EXPECT_TRUE(t.automatic);
    EXPECT_EQ(comm.waiting, 0);
    EXPECT_EQ(usart.auto_refresh, 0);
    EXPECT_FALSE(comm.take_timeout().taken);  // reported once

    read(16, 22);
    feed(reply);
    EXPECT_EQ(comm.reply_len, 49);
}

}  // namespace

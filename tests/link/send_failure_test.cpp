// A request whose frame the serial layer does not take ends at once, the way a time-out ends
// it: the worker is woken without a tick, the frame is not shown as sent, and the end names
// the request and the cause in both languages. Nothing went out, so nothing can come late:
// the link is free for the next request at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "tests/support/link_rig.h"

namespace {

class SendFailure : public ::testing::Test, protected LinkRig {
  protected:
    SendFailure() {
        use_manual_clock();
        comm.attach(
            &form, [this] { ++wakes; }, [this] { ++sent; });
    }

    // A read answered by slave 1 is taken as usual.
    void read_and_answer() {
        {
            auto command = comm.command();
            ASSERT_TRUE(command);
            command.read_registers(0, 2);
        }
        ASSERT_EQ(serial.frames().size(), 1u);
        feed(words_reply({0x1234, 0x5678}));
        const auto reply = comm.take_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->slave, 1);
    }

    int wakes = 0;
    int sent = 0;
};

TEST_F(SendFailure, EndsTheRequestAtOnceNamingTheCause) {
    const struct {
        const char* what;
        int result;  // what serial_write returns
        const char* zh;
        const char* en;
    } cases[] = {
        {"device gone", -EIO, "设备已断开（适配器是否已拔出？）",
         "the device is gone (is the adapter unplugged?)"},
        {"no room in time", -ETIMEDOUT, "写超时内数据未能发出",
         "nothing went out within the write time-out"},
        {"port not open", -EBADF, "串口未打开", "the port is not open"},
        {"gateway closed the connection", -ECONNRESET, "连接已被对方关闭（网关是否重启或断开？）",
         "the other end closed the connection (did the gateway restart or drop it?)"},
        {"being closed", -ECANCELED, "串口正在关闭", "the port is being closed"},
        {"another errno", -EACCES, "没有访问权限", "permission denied"},
        {"no cause known", -1, "原因不明", "no cause given"},
        {"part of the frame", 3, "只发出了部分数据", "only part of the frame went out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wakes = sent = 0;
        form.clear_updates();
        serial.fail_writes(c.result);
        {
            auto command = comm.command();
            ASSERT_TRUE(command);
            command.to(7);
            command.read_registers(96, 18);
        }
        EXPECT_EQ(wakes, 1) << "woken without a tick";
        EXPECT_EQ(sent, 1);
        EXPECT_FALSE(comm.command()) << "the end waits to be taken";
        EXPECT_TRUE(form.updates().empty()) << "the frame is not shown as sent";

        const auto end = comm.take_timeout();
        ASSERT_TRUE(end.taken);
        EXPECT_FALSE(end.automatic);
        EXPECT_EQ(end.start_addr, 96u);
        EXPECT_EQ(end.function, 0x03);
        EXPECT_EQ(end.slave, 7);
        ASSERT_TRUE(end.send_failure);
        EXPECT_EQ(end.send_failure->zh, c.zh);
        EXPECT_EQ(end.send_failure->en, c.en);
        EXPECT_FALSE(comm.take_timeout().taken) << "taken once";

        // No quiet line to wait for: the next request goes out at once.
        serial.fail_writes(std::nullopt);
        serial.written.clear();
        EXPECT_TRUE(comm.command()) << "free at once";
        read_and_answer();
    }
}

// A write that does not go out holds no write lock: the board got nothing to store.
TEST_F(SendFailure, AWriteThatDidNotGoOutHoldsNoWriteLock) {
    serial.fail_writes(-EIO);
    {
        auto command = comm.command();
        ASSERT_TRUE(command);
        command.raise_write_lock();
        command.write_register(0x0030, 0);
    }
    ASSERT_TRUE(comm.take_timeout().send_failure);
    EXPECT_TRUE(comm.idle());
    EXPECT_FALSE(comm.ageing()) << "nothing ages";
    EXPECT_TRUE(form.boxes().empty()) << "no confirmation of a write that did not happen";
}

// The automatic status read ends the same way, marked as such.
TEST_F(SendFailure, TheAutomaticReadIsMarked) {
    serial.fail_writes(-EIO);
    {
        auto command = comm.command(false);
        ASSERT_TRUE(command);
        command.mark_auto_refresh();
        command.read_registers(16, 22);
    }
    const auto end = comm.take_timeout();
    EXPECT_TRUE(end.automatic);
    EXPECT_TRUE(end.send_failure);
}

// A real time-out carries no cause and names its request in the same fields.
TEST_F(SendFailure, ATimeOutNamesItsRequestWithoutACause) {
    {
        auto command = comm.command();
        ASSERT_TRUE(command);
        command.write_memory(0x0803C000, std::vector<std::uint32_t>{1, 2});
    }
    age(100);
    const auto end = comm.take_timeout();
    ASSERT_TRUE(end.taken);
    EXPECT_EQ(end.start_addr, 0x0803C000u);
    EXPECT_EQ(end.function, 0x41);
    EXPECT_EQ(end.slave, 1);
    EXPECT_FALSE(end.send_failure);
}

}  // namespace

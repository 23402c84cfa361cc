// Reply assembly over a line behind a serial device server: TCP hands the bytes over in
// whatever pieces it likes, a reply byte by byte or two frames in one segment, and the link
// still takes exactly the reply to its request.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "serial/tcp_serial.h"
#include "tests/support/fake_gateway.h"
#include "tests/support/link_rig.h"

namespace {

using namespace std::chrono_literals;

class GatewayReply : public ::testing::Test {
  protected:
    // The wake callback counts under the mutex that await_wake holds while it tests the count, so
    // a wake cannot slip in between that test and the wait.
    GatewayReply() {
        usart.port = gateway.name();
        comm.attach(&form, [this] {
            std::lock_guard lock(mutex);
            ++wakes;
            woken.notify_all();
        });
    }
    // Runs before any member is destroyed, so the port is closed and comm detached while form,
    // mutex and woken, which the callback uses, still exist.
    ~GatewayReply() override {
        (void)serial.serial_close(usart.port);
        comm.detach();
    }

    void open() {
        ASSERT_EQ(serial.serial_open(usart.port), 0);
        ASSERT_TRUE(gateway.accept_client());
        ASSERT_EQ(serial.serial_on_receive(
                      usart.port, [this](const std::string& p) { comm.receive_handler(p); }, 1),
                  0);
        usart.port_open = 1;
        comm.set_port_open(true);
    }
    // Tests the count, not just the signal: a wake that came before the call returns true at once,
    // and none within 5 s returns false.
    bool await_wake() {
        std::unique_lock lock(mutex);
        return woken.wait_for(lock, 5s, [this] { return wakes > 0; });
    }

    // Declaration order matters: usart is built on serial, and comm on usart and english.
    FakeGateway gateway;
    serial::TcpSerial serial;
    USART usart{serial};
    std::atomic<std::uint8_t> english{0};
    COMMUNICATION comm{usart, english};
    ui::MemoryForm form;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
};

TEST_F(GatewayReply, TheReplyIsTakenWhateverPiecesTheBytesComeIn) {
    const Bytes reply = words_reply({0x1234, 0x5678});
    const Bytes foreign = words_reply({0xAAAA, 0xBBBB}, 2);
    std::vector<Bytes> single_bytes;
    for (const std::uint8_t b : reply)
        single_bytes.push_back({b});
    Bytes foreign_then_reply = foreign;
    foreign_then_reply.insert(foreign_then_reply.end(), reply.begin(), reply.end());
    Bytes reply_then_foreign = reply;
    reply_then_foreign.insert(reply_then_foreign.end(), foreign.begin(), foreign.end());

    // A two-register reply is 9 bytes, so the last case cuts it into 2, 3 and 4: before the byte
    // count, then between the two data words.
    const struct {
        const char* what;
        std::vector<Bytes> segments;
    } cases[] = {
        {"one byte a segment", single_bytes},
        {"another slave's frame and the reply in one segment", {foreign_then_reply}},
        {"the reply and another slave's frame in one segment", {reply_then_foreign}},
        {"split inside the header and inside the data",
         {{reply.begin(), reply.begin() + 2},
          {reply.begin() + 2, reply.begin() + 5},
          {reply.begin() + 5, reply.end()}}},
    };
    // One connection serves all cases, so bytes left over from one case must not spoil the next.
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(mutex);
            // Cleared before the request goes out, or the previous case's wake would satisfy
            // await_wake.
            wakes = 0;
        }
        {
            auto command = comm.command();
            ASSERT_TRUE(command);
            command.read_registers(0, 2);
        }
        // Six request bytes and two of CRC; the reply is sent only once the request has arrived.
        ASSERT_EQ(gateway.receive(8), with_crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}));
        for (const Bytes& segment : c.segments)
            ASSERT_TRUE(gateway.send(segment));
        ASSERT_TRUE(await_wake());
        const auto taken = comm.take_reply();
        ASSERT_TRUE(taken);
        // Equality also proves that nothing of the other slave's frame was kept, before or after
        // the reply.
        EXPECT_EQ(taken->bytes, reply);
        EXPECT_EQ(taken->slave, 1);
    }
}

}  // namespace

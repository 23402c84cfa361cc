// A write's acknowledgement answers the write in flight only when it repeats what that write
// asked for: the register and value of a 06, the start and count of a 16, the memory address
// and count of a 0x41. Any other acknowledgement from the same slave is discarded like a
// foreign frame, and the request keeps waiting for its own, or times out.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "tests/support/link_rig.h"

namespace {

// Every byte the link discarded, in order, and whether any went as not answering the request.
class Discards final : public FrameListener {
  public:
    void frame_event(const FrameEvent& e) override {
        if (e.kind != FrameEvent::Kind::Discarded)
            return;
        bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
        unexpected = unexpected || e.discard == FrameEvent::Discard::Unexpected;
    }
    Bytes bytes;
    bool unexpected = false;
};

class AcknowledgementEcho : public ::testing::Test, protected LinkRig {
  protected:
    AcknowledgementEcho() {
        use_manual_clock();
        comm.set_frame_listener(&discards);
    }

    Discards discards;
};

struct Write {
    const char* name;
    std::function<void(Command&)> send;
    Bytes frame;  // what goes out
    Bytes right;  // its acknowledgement
    std::vector<std::pair<const char*, Bytes>> wrong;
};

const std::array<std::uint16_t, 2> kWords{1, 2};
const std::array<std::uint32_t, 2> kMemory{0x08000000, 0x00000001};

std::vector<Write> writes() {
    return {
        {"16",
         [](Command& c) { c.write_registers(0x0040, kWords); },
         {0x01, 0x10, 0x00, 0x40, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02, 0x27, 0x9E},
         {0x01, 0x10, 0x00, 0x40, 0x00, 0x02, 0x40, 0x1C},
         {{"another start", {0x01, 0x10, 0x00, 0x41, 0x00, 0x02, 0x11, 0xDC}},
          {"another count", {0x01, 0x10, 0x00, 0x40, 0x00, 0x03, 0x81, 0xDC}}}},
        {"06",
         [](Command& c) { c.write_register(0x0030, 0x0000); },
         {0x01, 0x06, 0x00, 0x30, 0x00, 0x00, 0x89, 0xC5},
         {0x01, 0x06, 0x00, 0x30, 0x00, 0x00, 0x89, 0xC5},
         {{"another register", {0x01, 0x06, 0x00, 0x31, 0x00, 0x00, 0xD8, 0x05}},
          {"another value", {0x01, 0x06, 0x00, 0x30, 0x00, 0x01, 0x48, 0x05}}}},
        {"41",
         [](Command& c) { c.write_memory(0x0803C000, kMemory); },
         {0x01, 0x41, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x02, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x01, 0xDD, 0xE8},
         {0x01, 0x41, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x02, 0x28, 0x4A},
         {{"another address", {0x01, 0x41, 0x08, 0x03, 0xC0, 0x80, 0x00, 0x02, 0x29, 0xA2}},
          {"another count", {0x01, 0x41, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x03, 0xE9, 0x8A}}}},
    };
}

// How the wrong acknowledgement reaches the link: in one read, byte by byte, or in the same
// read as the right one behind it.
enum class Arrival { Whole, ByteByByte, WithTheRightOne };

TEST_F(AcknowledgementEcho, OnlyTheAcknowledgementThatRepeatsTheWriteIsTaken) {
    for (const Write& w : writes()) {
        for (const auto& [what, wrong] : w.wrong) {
            for (const Arrival arrival :
                 {Arrival::Whole, Arrival::ByteByByte, Arrival::WithTheRightOne}) {
                SCOPED_TRACE(std::string(w.name) + ", " + what + ", arrival " +
                             std::to_string(static_cast<int>(arrival)));
                discards = {};
                serial.written.clear();
                {
                    auto c = comm.command(false);
                    ASSERT_TRUE(c);
                    w.send(c);
                }
                ASSERT_EQ(serial.frames(), std::vector<Bytes>{w.frame});
                switch (arrival) {
                    case Arrival::Whole:
                        feed(wrong);
                        break;
                    case Arrival::ByteByByte:
                        for (std::uint8_t b : wrong)
                            feed({b});
                        break;
                    case Arrival::WithTheRightOne: {
                        Bytes both = wrong;
                        both.insert(both.end(), w.right.begin(), w.right.end());
                        feed(both);
                        break;
                    }
                }
                if (arrival != Arrival::WithTheRightOne) {
                    EXPECT_FALSE(comm.take_reply());
                    EXPECT_FALSE(comm.idle()) << "the write still waits";
                    feed(w.right);
                }
                EXPECT_EQ(discards.bytes, wrong);
                EXPECT_TRUE(discards.unexpected);
                const auto reply = comm.take_reply();
                ASSERT_TRUE(reply);
                EXPECT_EQ(reply->bytes, w.right);
                EXPECT_EQ(reply->function, w.frame[1]);
                EXPECT_EQ(reply->slave, 1);
                EXPECT_FALSE(comm.take_timeout().taken);
            }
        }
    }
}

// Nothing but a wrong acknowledgement comes: the write ends in its time-out, which names it.
TEST_F(AcknowledgementEcho, AWriteAnsweredOnlyWronglyTimesOut) {
    {
        auto c = comm.command(false);
        ASSERT_TRUE(c);
        c.write_registers(0x0040, kWords);
    }
    feed({0x01, 0x10, 0x00, 0x41, 0x00, 0x02, 0x11, 0xDC});
    age(99);
    EXPECT_FALSE(comm.take_timeout().taken);
    age(1);
    const auto timeout = comm.take_timeout();
    ASSERT_TRUE(timeout.taken);
    EXPECT_EQ(timeout.start_addr, 0x0040u);
    EXPECT_EQ(timeout.function, 0x10);
    EXPECT_EQ(timeout.slave, 1);
    EXPECT_FALSE(timeout.send_failure);
    EXPECT_FALSE(comm.take_reply());
}

// An exception repeats nothing: it still answers the write it names by its function.
TEST_F(AcknowledgementEcho, AnExceptionToTheWriteIsStillTaken) {
    {
        auto c = comm.command(false);
        ASSERT_TRUE(c);
        c.write_registers(0x0040, kWords);
    }
    const Bytes exception{0x01, 0x90, 0x02, 0xCD, 0xC1};
    feed(exception);
    const auto reply = comm.take_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, exception);
    EXPECT_TRUE(discards.bytes.empty());
}

}  // namespace

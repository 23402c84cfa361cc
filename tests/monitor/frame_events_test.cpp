// The link's frame events: for each way a request can end, the events reported, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/link_rig.h"

namespace {

using Kind = FrameEvent::Kind;
using Discard = FrameEvent::Discard;
using std::chrono::milliseconds;

// What the cases compare of an event: the length stands for the bytes, and round trips are cut to
// whole milliseconds.
struct Seen {
    Kind kind;
    Discard discard;
    std::size_t bytes;
    long round_trip_ms;  // -1: none
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{kind " << static_cast<int>(s.kind) << ", discard "
               << static_cast<int>(s.discard) << ", " << s.bytes << " bytes, rt " << s.round_trip_ms
               << "}";
}

// Adds a short entry to seen for every event, but keeps bytes, port, address and function of the
// latest one only. Bytes and port are copied, so tests can read them after the callback has
// returned.
class Recorder final : public FrameListener {
  public:
    void frame_event(const FrameEvent& e) override {
        const long rt =
            e.round_trip
                ? static_cast<long>(std::chrono::duration_cast<milliseconds>(*e.round_trip).count())
                : -1;
        seen.push_back({e.kind, e.discard, e.bytes.size(), rt});
        last_bytes.assign(e.bytes.begin(), e.bytes.end());
        last_port = std::string(e.port);
        last_address = e.address;
        last_function = e.function;
    }
    std::vector<Seen> seen;
    Bytes last_bytes;
    std::string last_port;
    std::uint8_t last_address = 0, last_function = 0;
};

// A link on a manual clock with the recorder attached. Time moves just when a case moves it, so
// the expected round trips are exact numbers.
struct Rig : LinkRig {
    Rig() {
        use_manual_clock();
        comm.set_frame_listener(&recorder);
    }
    void read(std::uint16_t start, std::uint16_t count) {
        auto c = comm.command(false);
        // A fatal assertion leaves this helper, not the test; the case goes on and then fails on
        // the missing Request event.
        ASSERT_TRUE(c);
        c.read_registers(start, count);
    }
    void wait(int ms) { clock.advance(milliseconds(ms)); }
    // After a request and no other wait, the cases expect this to end in a Timeout event with a
    // round trip of 1000 ms.
    void time_out() {
        age(100);
        ASSERT_TRUE(comm.take_timeout().taken);
    }
    Recorder recorder;
};

// Flips one bit in the last CRC byte. Address, function and length stay as they were, so the frame
// still looks complete and fails on the checksum alone. The frame must not be empty.
Bytes damaged(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// run drives a fresh rig, expected is the complete list of events. The name becomes part of the
// test's name, so it must be unique and hold letters, digits or underscores only.
struct Case {
    const char* name;
    std::function<void(Rig&)> run;
    std::vector<Seen> expected;
};

const Bytes kReply2 = words_reply({0x1234, 0x5678});  // 9 bytes
const Bytes kException = with_crc({0x01, 0x83, 0x02});

// In the expected lists -1 stands beside events that end no exchange: requests, discards,
// broadcasts and port changes.
const std::vector<Case> kCases = {
    {"IntactReply",
     [](Rig& r) {
         r.read(64, 2);
         r.wait(35);
         r.feed(kReply2);
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Reply, Discard::None, 9, 35}}},
    {"ReplyInPieces",
     [](Rig& r) {
         r.read(64, 2);
         r.wait(5);
         r.feed(Bytes(kReply2.begin(), kReply2.begin() + 4));
         r.wait(5);
         // The round trip runs from the request to the last piece, 5 + 5 = 10 ms; the first 4
         // bytes cause no event of their own.
         r.feed(Bytes(kReply2.begin() + 4, kReply2.end()));
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Reply, Discard::None, 9, 10}}},
    {"CrcError",
     [](Rig& r) {
         r.read(64, 2);
         r.wait(12);
         r.feed(damaged(kReply2));
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::CrcError, Discard::None, 9, 12}}},
    {"ExceptionReply",
     [](Rig& r) {
         r.read(64, 2);
         r.wait(7);
         r.feed(kException);
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Exception, Discard::None, 5, 7}}},
    {"DamagedExceptionIsACrcError",
     [](Rig& r) {
         r.read(64, 2);
         // The checksum is judged before the exception code, so a damaged exception is not
         // reported as one. The clock has not moved, hence 0 ms.
         r.feed(damaged(kException));
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::CrcError, Discard::None, 5, 0}}},
    {"ForeignFrameThenTheAnswer",
     [](Rig& r) {
         r.read(64, 2);
         // Slave 7's frame is thrown away without ending the wait; the 20 ms still count from the
         // request.
         r.feed(words_reply({1, 2}, 7));
         r.wait(20);
         r.feed(kReply2);
     },
     {{Kind::Request, Discard::None, 8, -1},
      {Kind::Discarded, Discard::Foreign, 9, -1},
      {Kind::Reply, Discard::None, 9, 20}}},
    {"NoiseBeforeTheReplyInOneRead",
     [](Rig& r) {
         // The 01 in the noise matches the awaited address, but 07 follows where function 03 is
         // due, so it starts no reply and the four bytes go as one discard.
         Bytes noisy{0x55, 0xAA, 0x01, 0x07};
         noisy.insert(noisy.end(), kReply2.begin(), kReply2.end());
         r.read(64, 2);
         r.wait(15);
         r.feed(noisy);
     },
     {{Kind::Request, Discard::None, 8, -1},
      {Kind::Discarded, Discard::Foreign, 4, -1},
      {Kind::Reply, Discard::None, 9, 15}}},
    {"NoiseEndingInTheAddressThenTheReply",
     [](Rig& r) {
         r.read(64, 2);
         r.feed({0x55, 0x01});  // the 01 may start the reply: kept
         // The kept 01 is now followed by the reply's own 01, not by function 03. It is dropped as
         // Unexpected, a second discard of one byte, and the reply is found at the next position.
         r.feed(kReply2);
     },
     {{Kind::Request, Discard::None, 8, -1},
      {Kind::Discarded, Discard::Foreign, 1, -1},
      {Kind::Discarded, Discard::Unexpected, 1, -1},
      {Kind::Reply, Discard::None, 9, 0}}},
    {"AnotherFunctionIsNotTheAnswer",
     [](Rig& r) {
         r.read(64, 2);
         r.feed(with_crc({0x01, 0x06, 0x00, 0x40, 0x00, 0x01}));
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Discarded, Discard::Unexpected, 8, -1}}},
    {"AnotherByteCountIsNotTheAnswer",
     [](Rig& r) {
         r.read(64, 2);
         // Three words give 3 + 6 + 2 = 11 bytes with byte count 6, where a read of two registers
         // awaits 4.
         r.feed(words_reply({1, 2, 3}));
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Discarded, Discard::Unexpected, 11, -1}}},
    {"NothingComes",
     [](Rig& r) {
         r.read(64, 2);
         r.time_out();
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Timeout, Discard::None, 0, 1000}}},
    {"ReplyCutShort",
     [](Rig& r) {
         r.read(64, 2);
         r.feed(Bytes(kReply2.begin(), kReply2.begin() + 3));
         r.time_out();
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Timeout, Discard::None, 3, 1000}}},
    {"LateReplyAfterTheTimeout",
     [](Rig& r) {
         r.read(64, 2);
         r.time_out();
         // A complete, intact answer, yet the time-out has already closed the request: it counts
         // as Late, not as Reply.
         r.feed(kReply2);
     },
     {{Kind::Request, Discard::None, 8, -1},
      {Kind::Timeout, Discard::None, 0, 1000},
      {Kind::Discarded, Discard::Late, 9, -1}}},
    {"BytesWithNothingAwaited",
     [](Rig& r) {
         r.feed({0x55, 0xAA, 0x00});
     },
     {{Kind::Discarded, Discard::Stale, 3, -1}}},
    {"BytesAfterTheReplyInTheSameRead",
     [](Rig& r) {
         Bytes more = kReply2;
         more.push_back(0xEE);
         more.push_back(0xFF);
         r.read(64, 2);
         r.feed(more);
     },
     {{Kind::Request, Discard::None, 8, -1},
      {Kind::Reply, Discard::None, 9, 0},
      {Kind::Discarded, Discard::Trailing, 2, -1}}},
    {"BytesWaitingInThePortBeforeASend",
     [](Rig& r) {
         // These bytes are older than the request. They must be cleared and reported before it
         // goes out, or they could be taken for the start of the answer.
         r.serial.queue({0x01, 0x02, 0x03, 0x04});
         r.read(64, 2);
     },
     {{Kind::Discarded, Discard::Stale, 4, -1}, {Kind::Request, Discard::None, 8, -1}}},
    {"WriteAcknowledged",
     [](Rig& r) {
         const Bytes ack = with_crc({0x01, 0x06, 0x00, 0xA0, 0x00, 0x05});
         {
             auto c = r.comm.command(false);
             c.write_register(160, 5);
         }
         r.wait(3);
         r.feed(ack);
     },
     {{Kind::Request, Discard::None, 8, -1}, {Kind::Reply, Discard::None, 8, 3}}},
    {"Broadcast",
     [](Rig& r) {
         // Address 0 goes to every slave and none answers, so a Broadcast event stands in place of
         // Request and no reply is awaited.
         r.comm.address = 0;
         auto c = r.comm.command(false);
         c.write_register(160, 5);
     },
     {{Kind::Broadcast, Discard::None, 8, -1}}},
    {"PortOpenedAndClosed",
     [](Rig& r) {
         r.comm.set_port_open(false);
         r.comm.set_port_open(true);
     },
     {{Kind::PortClosed, Discard::None, 0, -1}, {Kind::PortOpened, Discard::None, 0, -1}}},
};

class FrameEvents : public testing::TestWithParam<Case> {};

TEST_P(FrameEvents, EachOutcomeIsReportedOnceInOrder) {
    Rig rig;
    GetParam().run(rig);
    // The lists are compared whole, so an extra, missing or misplaced event fails the case.
    EXPECT_EQ(rig.recorder.seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Link, FrameEvents, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameEventDetail, EventsCarryTheBytesTheRequestAndThePort) {
    Rig rig;
    rig.comm.address = 3;
    rig.read(64, 2);
    EXPECT_EQ(rig.recorder.last_bytes, modbus::build_read_registers(3, 64, 2));
    EXPECT_EQ(rig.recorder.last_address, 3);
    EXPECT_EQ(rig.recorder.last_function, 0x03);
    // The answer still belongs to the request, even after the address field changed.
    rig.comm.address = 9;
    rig.feed(words_reply({1, 2}, 3));
    EXPECT_EQ(rig.recorder.seen.back().kind, Kind::Reply);
    EXPECT_EQ(rig.recorder.last_address, 3);
    EXPECT_EQ(rig.recorder.last_bytes, words_reply({1, 2}, 3));

    rig.comm.set_port_open(true);
    EXPECT_EQ(rig.recorder.last_port, "ttyX");
}

TEST(FrameEventDetail, NoListenerNoReports) {
    Rig rig;
    rig.comm.set_frame_listener(nullptr);
    rig.read(64, 2);
    rig.feed(kReply2);
    EXPECT_TRUE(rig.recorder.seen.empty());
    // The link works the same unwatched: the 9-byte reply is still taken.
    EXPECT_EQ(rig.comm.reply_len, 9);
}

}  // namespace

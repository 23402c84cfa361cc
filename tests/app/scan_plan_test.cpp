#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/board_scan.h"
#include "app/scan_plan.h"
#include "tests/support/link_rig.h"

namespace {

using namespace std::chrono_literals;
using app::LineChoice;
using app::ScanPlan;

// Baud index 0..4: 9600 .. 115200. Framing 0: none+1 stop (10 bits a character), 1 even,
// 2 odd, 3 none+2 stop (11 bits).
TEST(ScanPlan, TimeoutsFollowTheLineTime) {
    struct Case {
        LineChoice line;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds quiet;
    };
    // Time-out: 90 ms + 4 x (8 + 15 characters), whole ticks, at least 100 ms. Quiet: twice
    // the reply's 15 characters, whole ticks, at least 20 ms.
    const Case cases[] = {
        {{4, 0}, 100ms, 20ms},  // 115200: 2.0 ms on the line, the floor
        {{4, 1}, 100ms, 20ms},  // 115200 8E1: 2.2 ms
        {{3, 0}, 110ms, 20ms},  // 57600: 4.0 ms -> 106 ms
        {{2, 0}, 120ms, 20ms},  // 38400: 6.0 ms -> 114 ms
        {{1, 0}, 140ms, 20ms},  // 19200: 12.0 ms -> 138 ms; reply 7.8 ms x 2
        {{1, 3}, 150ms, 20ms},  // 19200 8N2: 13.2 ms -> 142.7 ms
        {{0, 0}, 190ms, 40ms},  // 9600: 24.0 ms -> 185.8 ms; reply 15.6 ms x 2
        {{0, 1}, 200ms, 40ms},  // 9600 8E1: 26.4 ms -> 195.4 ms; reply 17.2 ms x 2
        {{0, 2}, 200ms, 40ms}, {{0, 3}, 200ms, 40ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.baud_index << "/" << c.line.framing_index);
        EXPECT_EQ(ScanPlan::timeout(c.line), c.timeout);
        EXPECT_EQ(ScanPlan::quiet(c.line), c.quiet);
    }
    // Every slower rate waits longer.
    for (int baud = 0; baud + 1 < ScanPlan::kBaudEntries; ++baud)
        EXPECT_GT(ScanPlan::timeout({baud, 0}), ScanPlan::timeout({baud + 1, 0})) << baud;
}

TEST(ScanPlan, CodesOfTheWindowsLists) {
    const int modes[] = {3, 27, 11, 7};
    for (int framing = 0; framing < ScanPlan::kFramingEntries; ++framing)
        EXPECT_EQ(ScanPlan::mode_word({0, framing}), modes[framing]);
    const int rates[] = {9600, 19200, 38400, 57600, 115200};
    for (int baud = 0; baud < ScanPlan::kBaudEntries; ++baud) {
        EXPECT_EQ(ScanPlan::baud_code({baud, 0}), 12 + baud);
        EXPECT_EQ(ScanPlan::baud_rate({baud, 0}), rates[baud]);
    }
}

TEST(ScanPlan, AddressesRunAtOneSettingBeforeTheNext) {
    const ScanPlan plain(1, 247, {0, 0}, false);
    EXPECT_EQ(plain.size(), 247u);
    EXPECT_EQ(plain.probe(0).address, 1);
    EXPECT_EQ(plain.probe(246).address, 247);
    EXPECT_EQ(plain.lines(), (std::vector<LineChoice>{{0, 0}}));

    // The range is put in order and kept to the unicast addresses.
    const ScanPlan reversed(9, 4, {4, 0}, false);
    EXPECT_EQ(reversed.first(), 4);
    EXPECT_EQ(reversed.last(), 9);
    const ScanPlan wide(0, 300, {4, 0}, false);
    EXPECT_EQ(wide.first(), 1);
    EXPECT_EQ(wide.last(), 247);

    // Every setting: the one in force first, then the fastest rates, framings in list order.
    const ScanPlan every(5, 6, {1, 2}, true);
    ASSERT_EQ(every.lines().size(), 20u);
    EXPECT_EQ(every.size(), 40u);
    EXPECT_EQ(every.lines()[0], (LineChoice{1, 2}));
    EXPECT_EQ(every.lines()[1], (LineChoice{4, 0}));
    EXPECT_EQ(every.lines()[4], (LineChoice{4, 3}));
    EXPECT_EQ(every.lines()[5], (LineChoice{3, 0}));
    EXPECT_EQ(every.lines().back(), (LineChoice{0, 3}));
    for (std::size_t i = 1; i < every.lines().size(); ++i)
        EXPECT_NE(every.lines()[i], every.lines()[0]) << i;
    EXPECT_EQ(every.probe(1).address, 6);
    EXPECT_EQ(every.probe(2).address, 5);
    EXPECT_EQ(every.probe(2).line, (LineChoice{4, 0}));

    // No framing selected: the port runs with the first framing's mode word.
    EXPECT_EQ(ScanPlan(1, 1, {4, -1}, false).lines()[0], (LineChoice{4, 0}));
}

TEST(BoardScan, IdentityOfAnAnswer) {
    // Device 1002, firmware V1.3, rated current 5.00 A.
    const Bytes reply =
        with_crc({0x05, 0x03, 0x0A, 0x03, 0xEA, 0x01, 0x03, 0x01, 0xF4, 0, 0, 0, 0});
    const auto board = app::BoardScan::identity_of(reply, 5);
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->identified);
    EXPECT_EQ(board->device_id, 1002);
    EXPECT_EQ(board->device_id_text, "1002");
    EXPECT_EQ(board->firmware, "V1.3");
    EXPECT_EQ(board->rated_current, "5.00");

    // An exception: something answers there, without its identity.
    const auto refused = app::BoardScan::identity_of(with_crc({0x05, 0x83, 0x02}), 5);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->identified);
    EXPECT_EQ(refused->address, 5);

    Bytes damaged = reply;
    damaged[4] ^= 0x01;
    EXPECT_FALSE(app::BoardScan::identity_of(damaged, 5));
    EXPECT_FALSE(app::BoardScan::identity_of(reply, 6));  // another slave's
    EXPECT_FALSE(app::BoardScan::identity_of(with_crc({0x05, 0x03, 0x02, 0x03, 0xEA}), 5));
}

// The scan on the link with a hand-moved clock: a probe per address, each in turn, the
// line's time-outs, and the end.
class ScanRig : public ::testing::Test, protected LinkRig, protected app::ScanListener {
  protected:
    ScanRig() {
        use_manual_clock();
        comm.attach(&form, [this] { ++wakes; });
    }
    void scan_progress(std::size_t done, std::size_t total) override {
        progress.emplace_back(done, total);
    }
    void board_found(const app::FoundBoard& board) override { found.push_back(board); }
    void scan_ended(app::ScanEnd how) override { ended.push_back(how); }

    // One pass of the worker as the window makes it.
    void pass() {
        const auto timeout = comm.take_timeout();
        (void)scan.take_timeout(timeout);
        (void)scan.take_reply();
        scan.pump();
    }

    int wakes = 0;
    LineOperation line;
    app::BoardScan scan{comm, usart, line, [] {}};
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    std::vector<app::FoundBoard> found;
    std::vector<app::ScanEnd> ended;
};

TEST_F(ScanRig, ProbesEachAddressAndTheSilentOnesTimeOut) {
    ASSERT_EQ(scan.start(ScanPlan(1, 3, {4, 0}, false), this), app::BoardScan::Start::Started);
    EXPECT_EQ(line.running(), LineOperation::Kind::FindBoards);
    EXPECT_EQ(scan.start(ScanPlan(1, 3, {4, 0}, false), this), app::BoardScan::Start::Busy);
    EXPECT_FALSE(comm.command());  // held
    pass();
    EXPECT_EQ(serial.written.back(), with_crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x05}));
    // Nobody at 1: the probe times out after 100 ms, and the next waits 20 ms of quiet.
    age(10);
    pass();
    EXPECT_EQ(serial.written.size(), 1u);
    age(2);
    pass();
    EXPECT_EQ(serial.written.back(), with_crc({0x02, 0x03, 0x00, 0x00, 0x00, 0x05}));
    feed(with_crc({0x02, 0x03, 0x0A, 0x00, 0x4D, 0x01, 0x03, 0x01, 0xF4, 0, 0, 0, 0}));
    pass();  // takes the reply and sends the next probe at once
    EXPECT_EQ(serial.written.back(), with_crc({0x03, 0x03, 0x00, 0x00, 0x00, 0x05}));
    feed(with_crc({0x03, 0x83, 0x02}));
    pass();

    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].address, 2);
    EXPECT_EQ(found[0].device_id, 77);
    EXPECT_EQ(found[0].line, (LineChoice{4, 0}));
    EXPECT_FALSE(found[1].identified);
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{3, 3}));
    EXPECT_EQ(ended, (std::vector<app::ScanEnd>{app::ScanEnd::Finished}));
    EXPECT_FALSE(line.running());
    EXPECT_FALSE(comm.held());
    EXPECT_TRUE(form.boxes().empty());
}

TEST_F(ScanRig, EveryLineSettingChangesThePortAndPutsItBack) {
    usart.baud_code = 12;
    serial.last_baud = -1;
    ASSERT_EQ(scan.start(ScanPlan(1, 1, {0, 0}, true), this), app::BoardScan::Start::Started);
    pass();
    EXPECT_EQ(serial.last_baud, -1);  // the setting in force: nothing to change
    age(19);
    pass();
    age(4);
    pass();
    EXPECT_EQ(serial.last_baud, 16);
    EXPECT_EQ(serial.last_mode, 3);
    // Stopped: the probe in flight ends first, then the line in force comes back.
    scan.stop();
    pass();
    EXPECT_TRUE(ended.empty());
    age(10);
    pass();
    EXPECT_EQ(ended, (std::vector<app::ScanEnd>{app::ScanEnd::Stopped}));
    EXPECT_EQ(serial.last_baud, 12);
    EXPECT_EQ(serial.last_mode, 3);
    EXPECT_LT(progress.back().first, progress.back().second);
}

TEST_F(ScanRig, AClosedPortEndsTheScan) {
    usart.port_open = 0;
    EXPECT_EQ(scan.start(ScanPlan(1, 5, {4, 0}, false), this), app::BoardScan::Start::PortClosed);
    usart.port_open = 1;
    ASSERT_EQ(scan.start(ScanPlan(1, 5, {4, 0}, false), this), app::BoardScan::Start::Started);
    pass();
    comm.set_port_open(false);
    age(10);
    pass();
    EXPECT_EQ(ended, (std::vector<app::ScanEnd>{app::ScanEnd::PortClosed}));
    EXPECT_FALSE(comm.held());
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/board_scan.h"
#include "app/scan_plan.h"
#include "link/line_timing.h"
#include "tests/support/link_rig.h"

namespace {

using namespace std::chrono_literals;
using app::LineChoice;
using app::ScanPlan;
using Probe = app::ScanPlan::Probe;

// Baud index 0..4: 9600 .. 115200. Framing 0: none+1 stop (10 bits a character), 1 even,
// 2 odd, 3 none+2 stop (11 bits).
TEST(ScanPlan, WaitsFollowTheLineTime) {
    struct Case {
        LineChoice line;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds quiet;
    };
    // Time-out: 90 ms + 4 x (8 + 15 characters), whole ticks, at least 100 ms. Quiet: 3.5
    // characters + 16 ms, whole milliseconds, at least 20 ms.
    const Case cases[] = {
        {{4, 0}, 100ms, 20ms},  // 115200: 2.0 ms on the line, the floor
        {{4, 1}, 100ms, 20ms},  // 115200 8E1: 2.2 ms
        {{3, 0}, 110ms, 20ms},  // 57600: 4.0 ms -> 106 ms
        {{2, 0}, 120ms, 20ms},  // 38400: 6.0 ms -> 114 ms
        {{1, 0}, 140ms, 20ms},  // 19200: 12.0 ms -> 138 ms; 3.5 characters 1.8 ms
        {{1, 3}, 150ms, 20ms},  // 19200 8N2: 13.2 ms -> 142.7 ms; 2.0 ms
        {{0, 0}, 190ms, 20ms},  // 9600: 24.0 ms -> 185.8 ms; 3.6 ms + 16 ms
        {{0, 1}, 200ms, 21ms},  // 9600 8E1: 26.4 ms -> 195.4 ms; 4.01 ms + 16 ms
        {{0, 2}, 200ms, 21ms}, {{0, 3}, 200ms, 21ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.baud_index << "/" << c.line.framing_index);
        EXPECT_EQ(ScanPlan::timeout(c.line), c.timeout);
        EXPECT_EQ(ScanPlan::quiet(c.line), c.quiet);
        // The link waits the same quiet after any request that times out on this line.
        EXPECT_EQ(ScanPlan::quiet(c.line),
                  LineTiming::of(ScanPlan::baud_code(c.line), ScanPlan::mode_word(c.line))
                      .quiet_after_timeout());
    }
    // Every slower rate waits longer.
    for (int baud = 0; baud + 1 < ScanPlan::kBaudEntries; ++baud)
        EXPECT_GT(ScanPlan::timeout({baud, 0}), ScanPlan::timeout({baud + 1, 0})) << baud;

    // A search where nobody answers waits every probe's time-out and quiet: 247 x 120 ms at
    // 115200, and at every setting the sum over the settings.
    EXPECT_EQ(ScanPlan(1, 247, {4, 0}, false).silent_time(), 247 * 120ms);
    EXPECT_EQ(ScanPlan(1, 2, {4, 0}, true).silent_time(),
              2 * (4 * 120ms + 4 * 130ms + 4 * 140ms + (160ms + 3 * 170ms) + (210ms + 3 * 221ms)));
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
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(plain.probe(i), (Probe{static_cast<std::uint8_t>(i + 1), {0, 0}})) << i;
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
    EXPECT_EQ(every.probe(0), (Probe{5, {1, 2}}));
    EXPECT_EQ(every.probe(1), (Probe{6, {1, 2}}));
    EXPECT_EQ(every.probe(2), (Probe{5, {4, 0}}));

    // No framing selected: the port runs with the first framing's mode word.
    EXPECT_EQ(ScanPlan(1, 1, {4, -1}, false).lines()[0], (LineChoice{4, 0}));
}

// A sweep of every setting asks the common addresses 1..10 at every setting, the setting in
// force first, before it asks any other address; then the rest, setting by setting.
TEST(ScanPlan, CommonAddressesOfEverySettingComeFirst) {
    struct Case {
        int first;
        int last;
        std::size_t common;  // common addresses in the range
    };
    const Case cases[] = {{1, 247, 10}, {4, 30, 7}, {1, 5, 5}, {10, 12, 1}, {11, 40, 0}};
    const LineChoice in_force{2, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        const ScanPlan plan(c.first, c.last, in_force, true);
        const std::size_t per_line = static_cast<std::size_t>(c.last - c.first + 1);
        const std::size_t lines = plan.lines().size();
        ASSERT_EQ(plan.size(), lines * per_line);
        std::vector<Probe> expected;
        for (const LineChoice& line : plan.lines())
            for (std::size_t a = 0; a < c.common; ++a)
                expected.push_back({static_cast<std::uint8_t>(c.first + a), line});
        for (const LineChoice& line : plan.lines())
            for (std::size_t a = c.common; a < per_line; ++a)
                expected.push_back({static_cast<std::uint8_t>(c.first + a), line});
        std::vector<Probe> asked;
        for (std::size_t i = 0; i < plan.size(); ++i)
            asked.push_back(plan.probe(i));
        ASSERT_EQ(asked, expected);
        EXPECT_EQ(asked.front().line, in_force);
    }
    // The whole range, 20 settings: address 1 at 115200 even parity is the 11th probe, not
    // the 248th; every probe of the range is asked once.
    const ScanPlan all(1, 247, {0, 0}, true);
    EXPECT_EQ(all.probe(10), (Probe{1, {4, 0}}));
    EXPECT_EQ(all.probe(20), (Probe{1, {4, 1}}));
    EXPECT_EQ(all.probe(199), (Probe{10, {0, 3}}));
    EXPECT_EQ(all.probe(200), (Probe{11, {0, 0}}));
    EXPECT_EQ(all.probe(200 + 237), (Probe{11, {4, 0}}));
    std::vector<int> seen(ScanPlan::kBaudEntries * ScanPlan::kFramingEntries * 256, 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Probe p = all.probe(i);
        ++seen[static_cast<std::size_t>(
            (p.line.baud_index * ScanPlan::kFramingEntries + p.line.framing_index) * 256 +
            p.address)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 20 * 247);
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
    age(2);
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

TEST_F(ScanRig, StopAtTheFirstBoardEndsOnceOneAnswers) {
    // Every setting, addresses 1..3: the common addresses of the setting in force, then of
    // 115200; the board answers at 2 of 115200, the fifth probe.
    ASSERT_EQ(scan.start(ScanPlan(1, 3, {0, 0}, true), this, true), app::BoardScan::Start::Started);
    pass();
    for (int silent = 0; silent < 4; ++silent) {
        age(20);  // past 190 ms at 9600 and 100 ms at 115200
        pass();
        age(2);  // the quiet after the time-out
        pass();
    }
    ASSERT_EQ(serial.written.size(), 5u);
    EXPECT_EQ(serial.written.back(), with_crc({0x02, 0x03, 0x00, 0x00, 0x00, 0x05}));
    EXPECT_EQ(serial.last_baud, 16);
    feed(with_crc({0x02, 0x03, 0x0A, 0x00, 0x4D, 0x01, 0x03, 0x01, 0xF4, 0, 0, 0, 0}));
    pass();

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, 2);
    EXPECT_EQ(found[0].line, (LineChoice{4, 0}));
    EXPECT_EQ(ended, (std::vector<app::ScanEnd>{app::ScanEnd::FirstFound}));
    EXPECT_EQ(serial.written.size(), 5u);  // nothing asked after it
    EXPECT_EQ(serial.last_baud, 12);       // the line in force is back
    EXPECT_FALSE(line.running());
    EXPECT_FALSE(comm.held());

    // Without the option the same answer does not end the search; the next scan starts
    // afresh.
    ended.clear();
    found.clear();
    age(20);
    ASSERT_EQ(scan.start(ScanPlan(2, 3, {4, 0}, false), this), app::BoardScan::Start::Started);
    pass();
    feed(with_crc({0x02, 0x83, 0x02}));
    pass();
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(serial.written.back(), with_crc({0x03, 0x03, 0x00, 0x00, 0x00, 0x05}));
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

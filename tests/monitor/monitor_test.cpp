// The bus monitor's Qt-free part: decoded texts, the bounded log, the figures, CSV.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modbus/frames.h"
#include "monitor/event_collector.h"
#include "monitor/event_csv.h"
#include "monitor/event_log.h"
#include "monitor/frame_summary.h"
#include "monitor/link_statistics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = FrameEvent::Kind;
using monitor::MonitorRow;

Bytes crc(Bytes f) {
    modbus::append_crc(f);
    return f;
}

// What a collector records for these events, as one batch.
monitor::EventCollector::Batch record(const std::vector<std::pair<Kind, Bytes>>& events) {
    // Each event claims address 1 and function 03, whatever its bytes say, so a column that shows
    // something else must come from the wire. A request has to stand before its reply in the list:
    // a read reply carries no start address, and its text takes the range from the request.
    monitor::EventCollector collector;
    for (const auto& [kind, bytes] : events) {
        FrameEvent e;
        e.kind = kind;
        e.bytes = bytes;
        e.address = 1;
        e.function = 0x03;
        collector.frame_event(e);
    }
    return collector.take();
}

// bytes is the frame of the event under test; request, when not empty, is recorded just before it
// to supply what that frame leaves out.
struct SummaryCase {
    const char* name;
    Bytes request;
    Kind kind;
    Bytes bytes;
    const char* chinese;
    const char* english;
};

class Summaries : public testing::TestWithParam<SummaryCase> {};

TEST_P(Summaries, DecodeEveryLayoutInBothLanguages) {
    const SummaryCase& c = GetParam();
    std::vector<std::pair<Kind, Bytes>> events;
    if (!c.request.empty())
        events.push_back({Kind::Request, c.request});
    events.push_back({c.kind, c.bytes});
    const auto batch = record(events);
    const MonitorRow& row = batch.rows.back();
    // The rows of a batch share one byte buffer; offset and count cut out this row's part.
    const std::span<const std::uint8_t> bytes(batch.bytes.data() + row.byte_offset, row.byte_count);
    EXPECT_EQ(monitor::summary(row, bytes, false), c.chinese);
    EXPECT_EQ(monitor::summary(row, bytes, true), c.english);
}

const Bytes kRead = modbus::build_read_registers(1, 64, 19);
const Bytes kReadReply = [] {
    // 38 is the byte count of 19 registers. resize fills the data with zeros up to 3 + 38 = 41
    // bytes, and the CRC makes 43.
    Bytes f{1, 0x03, 38};
    f.resize(41);
    return crc(f);
}();
// The builder's result is empty when the byte count does not fit, so it may be dereferenced here
// only because 24 registers do fit. They end at 160 + 24 - 1 = 183.
const Bytes kWriteBlock = *modbus::build_write_registers(1, 160, std::vector<std::uint16_t>(24));
const Bytes kReadMem = *modbus::build_read_memory(1, 0x100, 32);
const Bytes kWriteMem = *modbus::build_write_memory(1, 0x100, std::vector<std::uint32_t>(2));

// The replies to kRead and kReadMem hold a byte count and no address, so their ranges show that
// the request was remembered. Function 2B and exception 7F have no name and fall back to the bare
// hex number. The filler bytes of the CRC error and the discards do not reach the text; for
// discards their number does, with 1 byte in the singular.
INSTANTIATE_TEST_SUITE_P(
    Monitor, Summaries,
    testing::Values(
        SummaryCase{
            "ReadRegisters", {}, Kind::Request, kRead, "读 64..82 (19)", "Read 64..82 (19)"},
        SummaryCase{"WriteOne",
                    {},
                    Kind::Request,
                    modbus::build_write_register(1, 160, 5),
                    "写 160 = 5",
                    "Write 160 = 5"},
        SummaryCase{"WriteBlock", {}, Kind::Request, kWriteBlock, "写 160..183", "Write 160..183"},
        SummaryCase{"ReadProgram",
                    {},
                    Kind::Request,
                    kReadMem,
                    "读程序 0x00000100 (32)",
                    "Read program 0x00000100 (32)"},
        SummaryCase{"WriteProgram",
                    {},
                    Kind::Request,
                    kWriteMem,
                    "写程序 0x00000100 (2)",
                    "Write program 0x00000100 (2)"},
        SummaryCase{"Broadcast",
                    {},
                    Kind::Broadcast,
                    modbus::build_write_register(0, 96, 3),
                    "广播 写 96 = 3",
                    "Broadcast Write 96 = 3"},
        SummaryCase{
            "UnknownFunction", {}, Kind::Request, crc({1, 0x2B, 0x0E}), "功能 2B", "Function 2B"},
        SummaryCase{"ReadReply", kRead, Kind::Reply, kReadReply, "应答 64..82 (19)",
                    "Reply 64..82 (19)"},
        SummaryCase{"WriteBlockReply", kWriteBlock, Kind::Reply,
                    crc({1, 0x10, 0x00, 0xA0, 0x00, 0x18}), "确认 写 160..183",
                    "Confirmed: Write 160..183"},
        SummaryCase{"ProgramReply", kReadMem, Kind::Reply, crc({1, 0x40, 0x80}),
                    "应答程序 0x00000100 (32)", "Reply program 0x00000100 (32)"},
        SummaryCase{"WriteProgramReply", kWriteMem, Kind::Reply, crc({1, 0x41, 0, 0, 1, 0, 0, 2}),
                    "确认 写程序 0x00000100 (2)", "Confirmed: Write program 0x00000100 (2)"},
        SummaryCase{"Exception02", kRead, Kind::Exception, crc({1, 0x83, 0x02}),
                    "异常 02 非法数据地址", "Exception 02 illegal data address"},
        SummaryCase{"ExceptionWithoutName", kRead, Kind::Exception, crc({1, 0x83, 0x7F}), "异常 7F",
                    "Exception 7F"},
        SummaryCase{"Crc", kRead, Kind::CrcError, Bytes(9, 1), "CRC 错误", "CRC error"},
        SummaryCase{"Timeout", kRead, Kind::Timeout, {}, "超时", "Time-out"},
        SummaryCase{
            "Discarded", {}, Kind::Discarded, Bytes(7, 0), "丢弃 7 字节", "Discarded 7 bytes"},
        SummaryCase{
            "DiscardedOne", {}, Kind::Discarded, Bytes(1, 0), "丢弃 1 字节", "Discarded 1 byte"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request's and a reply's columns come from the wire, a time-out's from the request; bytes
// thrown away have none, even when they look like a frame of another slave or like noise.
TEST(MonitorColumns, AddressAndFunctionComeFromTheWireOrTheRequest) {
    const auto batch = record({{Kind::Request, kRead},
                               {Kind::Discarded, crc({7, 0x03, 0x02, 0, 0})},
                               {Kind::Timeout, {}},
                               {Kind::Discarded, Bytes{0xC1, 0xAE, 0x13}},
                               {Kind::Reply, kReadReply}});
    auto bytes = [&](const MonitorRow& r) {
        return std::span<const std::uint8_t>(batch.bytes.data() + r.byte_offset, r.byte_count);
    };
    EXPECT_EQ(monitor::address_text(batch.rows[0], bytes(batch.rows[0])), "1");
    EXPECT_EQ(monitor::function_text(batch.rows[0], bytes(batch.rows[0])), "03");
    for (const std::size_t discard : {1u, 3u}) {
        EXPECT_EQ(monitor::address_text(batch.rows[discard], bytes(batch.rows[discard])), "");
        EXPECT_EQ(monitor::function_text(batch.rows[discard], bytes(batch.rows[discard])), "");
    }
    // The time-out row has no bytes, so 1 and 03 can only come from the values record() put in the
    // event.
    EXPECT_EQ(monitor::address_text(batch.rows[2], bytes(batch.rows[2])), "1");
    EXPECT_EQ(monitor::function_text(batch.rows[2], bytes(batch.rows[2])), "03");
    EXPECT_EQ(monitor::address_text(batch.rows[4], bytes(batch.rows[4])), "1");
    // One arrow for what was sent, the other for what arrived, and none for a time-out, where
    // nothing crossed the line.
    EXPECT_EQ(monitor::direction(batch.rows[0]), "→");
    EXPECT_EQ(monitor::direction(batch.rows[1]), "←");
    EXPECT_EQ(monitor::direction(batch.rows[2]), "");
}

MonitorRow row_at(std::int64_t us) {
    MonitorRow r;
    r.at_us = us;
    return r;
}

TEST(EventLog, KeepsTheNewestWithinItsRowBound) {
    monitor::EventLog log(5, 1000);
    for (int i = 0; i < 12; ++i)
        log.push(row_at(i), Bytes{static_cast<std::uint8_t>(i)});
    ASSERT_EQ(log.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Twelve pushed, five kept: 0 to 6 are gone and index 0 is the oldest left, 7. The bytes
        // are checked as well, so a row paired with another row's frame would show.
        EXPECT_EQ(log.row(i).at_us, static_cast<std::int64_t>(7 + i));
        EXPECT_EQ(log.bytes(i), Bytes{static_cast<std::uint8_t>(7 + i)});
    }
}

TEST(EventLog, KeepsTheNewestWithinItsByteBound) {
    monitor::EventLog log(100, 20);
    for (int i = 0; i < 10; ++i)
        log.push(row_at(i), Bytes(6, static_cast<std::uint8_t>(i)));
    // 20 bytes hold three frames of 6; older rows went with their bytes.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.row(0).at_us, 7);
    EXPECT_EQ(log.bytes(0), Bytes(6, 7));
    EXPECT_EQ(log.bytes(2), Bytes(6, 9));
    // A frame longer than the store keeps its first part and is the only row.
    log.push(row_at(10), Bytes(30, 1));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(log.bytes(0).size(), 20u);
}

TEST(EventLog, ThePlanForABatchIsWhatPushingItDoes) {
    // With 8 rows and 32 bytes these batches reach both bounds. The second brings 8 rows to the 2
    // already there, so old ones must go. The single frame of 40 fills the store and clears the
    // rest. Twelve frames of 5 make 60 bytes, of which at most six fit, so part of the batch
    // itself is dropped. Empty frames count against the row bound alone.
    const std::vector<std::vector<std::size_t>> batches = {
        {3, 3}, {8, 1, 1, 1, 1, 1, 1, 1}, {40}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0}};
    monitor::EventLog log(8, 32);
    for (const auto& lengths : batches) {
        const std::size_t before = log.size();
        // Asked before the pushes, since they change the log it is worked out from. It tells from
        // the lengths alone how many rows will go, old ones and ones of the batch itself. The log
        // is kept between batches, so each plan starts from what the last batch left.
        const auto plan = log.plan(lengths);
        std::size_t dropped = 0;
        for (const std::size_t n : lengths)
            dropped += log.push(row_at(0), Bytes(n, 0));
        EXPECT_EQ(plan.dropped_existing + plan.dropped_new, dropped);
        EXPECT_EQ(log.size(), before - plan.dropped_existing + lengths.size() - plan.dropped_new);
    }
}

TEST(EventCollector, OneWakeUpPerBatchAndABoundOnWhatWaits) {
    int wakes = 0;
    monitor::EventCollector collector([&] { ++wakes; });
    FrameEvent e;
    const Bytes frame(8, 0xAB);
    e.bytes = frame;
    // Five more than may wait. The first event wakes the reader and the rest join the waiting
    // batch; the five too many are counted as lost and leave neither row nor bytes.
    for (std::size_t i = 0; i < monitor::EventCollector::kMaxPending + 5; ++i)
        collector.frame_event(e);
    EXPECT_EQ(wakes, 1);
    auto batch = collector.take();
    EXPECT_EQ(batch.rows.size(), monitor::EventCollector::kMaxPending);
    EXPECT_EQ(batch.lost, 5u);
    EXPECT_EQ(batch.bytes.size(), 8 * monitor::EventCollector::kMaxPending);
    // take() emptied the collector, so the next event wakes again. Pausing does not stop the
    // recording; it marks the row.
    collector.set_paused(true);
    collector.frame_event(e);
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(collector.take().rows.at(0).paused);
}

TEST(LinkStatistics, CountsAndRoundTripsSinceThePortOpened) {
    monitor::LinkStatistics stats;
    auto add = [&](Kind kind, std::int64_t rt_us = -1, std::uint32_t bytes = 0) {
        MonitorRow r;
        r.kind = kind;
        r.round_trip_us = rt_us;
        r.byte_count = bytes;
        stats.add(r);
    };
    // This request and its time-out must vanish at PortOpened, or the figures would show 1203
    // requests and 2 time-outs.
    add(Kind::Request);
    add(Kind::Timeout, 1'000'000);
    add(Kind::PortOpened);  // starts afresh
    // Exchange i takes i ms. Each hundredth ends in a CRC error, 12 in all, which leaves 1188
    // replies. With the two requests after the loop that makes 1202.
    for (int i = 1; i <= 1200; ++i) {
        add(Kind::Request);
        add(i % 100 == 0 ? Kind::CrcError : Kind::Reply, i * 1000);
    }
    add(Kind::Request);
    add(Kind::Exception, 5000);
    add(Kind::Discarded, -1, 7);
    add(Kind::Request);
    add(Kind::Timeout, 1'000'000);
    const auto f = stats.figures();
    EXPECT_EQ(f.requests, 1202u);
    EXPECT_EQ(f.replies, 1188u);
    EXPECT_EQ(f.crc_errors, 12u);
    EXPECT_EQ(f.exceptions, 1u);
    EXPECT_EQ(f.timeouts, 1u);  // the time-out's round trip is no exchange
    EXPECT_EQ(f.bytes_discarded, 7u);
    // The last 1000 exchanges: 202..1200 ms and the 5 ms exception.
    EXPECT_EQ(f.round_trips, 1000u);
    // Sorted, the 1000 values are 5, 202, 203 and so on up to 1200, so from the second on rank r
    // holds 200 + r. Rank 500 gives 700 for p50, rank 990 gives 1190 for p99 and rank 1000 the
    // maximum.
    EXPECT_DOUBLE_EQ(*f.max_ms, 1200.0);
    EXPECT_DOUBLE_EQ(*f.p50_ms, 700.0);
    EXPECT_DOUBLE_EQ(*f.p99_ms, 1190.0);
    stats.reset();
    // Without an exchange there is no median, and the figure is empty rather than 0.
    EXPECT_FALSE(stats.figures().p50_ms.has_value());
    EXPECT_EQ(stats.figures().requests, 0u);
}

TEST(EventCsv, FieldsAreEscapedAndTimesAreIso8601) {
    EXPECT_EQ(monitor::csv_field("plain"), "plain");
    EXPECT_EQ(monitor::csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(monitor::csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(monitor::csv_field("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(monitor::iso8601_utc(1'781'620'060'123'456), "2026-06-16T14:27:40.123456Z");
    // One microsecond before the epoch. The seconds must be rounded down, to -1 with 999999
    // microseconds left over; C++ division rounds towards zero and would give 0 and -1.
    EXPECT_EQ(monitor::iso8601_utc(-1), "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(monitor::millis_text(1234567), "1234.567");
    // The sign goes in front once; plain division and remainder would give -1 and -500.
    EXPECT_EQ(monitor::millis_text(-1500), "-1.500");
    // No space at the end, unlike modbus::hex_text.
    EXPECT_EQ(monitor::hex_bytes(Bytes{0x01, 0xAB, 0x00}), "01 AB 00");
}

TEST(EventCsv, OneHeaderThenOneLinePerRow) {
    auto batch = record({{Kind::Request, kRead}, {Kind::Exception, crc({1, 0x83, 0x02})}});
    monitor::EventLog log;
    // The first row gets a fixed wall time, so its line can be compared whole.
    batch.rows[0].wall_us = 1'781'620'060'000'000;
    batch.rows[1].at_us = 2500;
    batch.rows[1].round_trip_us = 2500;
    for (const auto& r : batch.rows)
        log.push(r,
                 std::span<const std::uint8_t>(batch.bytes.data() + r.byte_offset, r.byte_count));
    std::ostringstream out;
    monitor::write_csv(out, log, 0, true);
    std::istringstream lines(out.str());
    std::string header, first, second, rest;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(header,
              "time,relative_ms,kind,direction,address,function,summary,bytes,round_trip_ms");
    // A request has no round trip, so its line ends in an empty field after the last comma.
    EXPECT_EQ(first, "2026-06-16T14:27:40.000000Z,0.000,Request,→,1,03,Read 64..82 (19)," +
                         monitor::hex_bytes(kRead) + ",");
    // Compared from the relative time on, 2500 microseconds as 2.500, since this test sets no wall
    // time for the second row. Function 83 is read from the frame, while record() gave the event
    // 03.
    EXPECT_EQ(second.substr(second.find(",2.500,")),
              ",2.500,Exception,←,1,83,Exception 02 illegal data address," +
                  monitor::hex_bytes(crc({1, 0x83, 0x02})) + ",2.500");
}

}  // namespace

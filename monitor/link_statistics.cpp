/*
 * Turns a stream of monitor rows into running counters and a ring of recent round-trip times. The
 * counters cover everything since the last reset, whereas the percentiles describe only the newest
 * kWindow times. figures() sorts a copy, because sorting the ring itself would destroy its age
 * order.
 */
#include "monitor/link_statistics.h"

#include <algorithm>

namespace monitor {

void LinkStatistics::reset() {
    counts_ = {};
    round_trips_us_.clear();
    next_ = 0;
}

void LinkStatistics::add(const MonitorRow& row) {
    using Kind = FrameEvent::Kind;
    switch (row.kind) {
        case Kind::PortOpened:
            reset();
            return;
        case Kind::Request:
        case Kind::Broadcast:
            ++counts_.requests;
            return;
        case Kind::Reply:
            ++counts_.replies;
            break;
        case Kind::Exception:
            ++counts_.exceptions;
            break;
        case Kind::CrcError:
            ++counts_.crc_errors;
            break;
        case Kind::Timeout:
            ++counts_.timeouts;
            return;
        case Kind::Discarded:
            counts_.bytes_discarded += row.byte_count;
            return;
        case Kind::PortClosed:
            return;
    }
    // Replies, exceptions and CRC errors get here. A negative time means none was measured and
    // must stay out of the percentiles.
    if (row.round_trip_us < 0)
        return;
    if (round_trips_us_.size() < kWindow) {
        round_trips_us_.push_back(row.round_trip_us);
    } else {
        round_trips_us_[next_] = row.round_trip_us;
        // Once the ring is full, next_ marks its oldest entry.
        next_ = (next_ + 1) % kWindow;
    }
}

LinkFigures LinkStatistics::figures() const {
    LinkFigures f = counts_;
    f.round_trips = round_trips_us_.size();
    if (round_trips_us_.empty())
        return f;
    std::vector<std::int64_t> sorted = round_trips_us_;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: the smallest value with at least p % of the samples at or below it.
    auto rank = [&](std::size_t percent) {
        const std::size_t n = sorted.size();
        // Integer division rounded up: 10 samples at 99 % give (990 + 99) / 100 = 10, so the tenth
        // value is taken.
        const std::size_t index = (percent * n + 99) / 100;
        return static_cast<double>(sorted[std::max<std::size_t>(1, index) - 1]) / 1000.0;
    };
    f.p50_ms = rank(50);
    f.p99_ms = rank(99);
    f.max_ms = static_cast<double>(sorted.back()) / 1000.0;
    return f;
}

}  // namespace monitor

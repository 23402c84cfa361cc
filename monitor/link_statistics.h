#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "monitor/monitor_row.h"

namespace monitor {

// How healthy the line is since the port opened (or the last reset).
struct LinkFigures {
    std::uint64_t requests = 0;  // broadcasts included
    std::uint64_t replies = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t crc_errors = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t bytes_discarded = 0;
    // Round trips of the last kWindow exchanges that brought a reply, in milliseconds.
    std::size_t round_trips = 0;
    std::optional<double> p50_ms;
    std::optional<double> p99_ms;
    std::optional<double> max_ms;
};

class LinkStatistics {
  public:
    static constexpr std::size_t kWindow = 1000;

    // A port opening starts the figures afresh.
    void add(const MonitorRow& row);
    void reset();
    [[nodiscard]] LinkFigures figures() const;

  private:
    LinkFigures counts_;
    std::vector<std::int64_t> round_trips_us_;  // ring of the last kWindow
    std::size_t next_ = 0;
};

}  // namespace monitor

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "monitor/monitor_row.h"

namespace monitor {

// The recorded events, oldest first, in a fixed amount of memory: a ring of rows and a ring
// of their bytes, both allocated and touched up front. When either is full the oldest rows
// go, so hours of traffic cost exactly what the first minutes did.
class EventLog {
  public:
    static constexpr std::size_t kDefaultRows = 100'000;
    static constexpr std::size_t kBytesPerRow = 64;  // average room; frames may be longer

    explicit EventLog(std::size_t row_capacity = kDefaultRows,
                      std::size_t byte_capacity = 0 /* row_capacity * kBytesPerRow */);

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t row_capacity() const { return rows_.size(); }
    [[nodiscard]] std::size_t byte_capacity() const { return bytes_.size(); }
    // Row i, 0 being the oldest kept.
    [[nodiscard]] const MonitorRow& row(std::size_t i) const;
    [[nodiscard]] std::vector<std::uint8_t> bytes(std::size_t i) const;

    // What pushing frames of these lengths, in order, would drop: rows there now (the
    // oldest), and rows of the batch itself when it is larger than the log.
    struct Plan {
        std::size_t dropped_existing = 0;
        std::size_t dropped_new = 0;
    };
    [[nodiscard]] Plan plan(std::span<const std::size_t> lengths) const;
    void evict_front(std::size_t n);
    // Appends the row with its bytes (longer than the byte store: the first part only),
    // dropping the oldest rows as needed. Returns how many were dropped.
    std::size_t push(MonitorRow row, std::span<const std::uint8_t> bytes);
    void clear();

  private:
    // What of a frame of this length is kept: no more than the byte store holds.
    [[nodiscard]] std::size_t stored_length(std::size_t length) const;

    std::vector<MonitorRow> rows_;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;  // index of the oldest row
    std::size_t size_ = 0;
    std::uint64_t written_ = 0;  // bytes ever appended
};

}  // namespace monitor

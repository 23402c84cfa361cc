/*
 * Keeps rows and their bytes in two rings. Row indexes are mapped through head_, while byte_offset
 * counts all bytes ever appended and is reduced modulo the ring size only on access. A row
 * survives while its offset is at least written_ minus the byte capacity. push and plan apply the
 * same test, so plan, called before the pushes, foretells their drops.
 */
#include "monitor/event_log.h"

#include <algorithm>

namespace monitor {

// Both rings get at least one element, so the modulo by their sizes cannot divide by zero.
EventLog::EventLog(std::size_t row_capacity, std::size_t byte_capacity)
    : rows_(std::max<std::size_t>(1, row_capacity)),
      bytes_(byte_capacity != 0 ? byte_capacity : rows_.size() * kBytesPerRow) {}

// The caller keeps i below size_. With 4 slots and head_ 3, row 2 is in slot 5 % 4 = 1.
const MonitorRow& EventLog::row(std::size_t i) const {
    return rows_[(head_ + i) % rows_.size()];
}

std::vector<std::uint8_t> EventLog::bytes(std::size_t i) const {
    const MonitorRow& r = row(i);
    std::vector<std::uint8_t> out(r.byte_count);
    for (std::size_t k = 0; k < r.byte_count; ++k)
        out[k] = bytes_[(r.byte_offset + k) % bytes_.size()];
    return out;
}

std::size_t EventLog::stored_length(std::size_t length) const {
    return std::min(length, bytes_.size());
}

EventLog::Plan EventLog::plan(std::span<const std::size_t> lengths) const {
    Plan plan;
    std::vector<std::uint64_t> new_offsets;
    new_offsets.reserve(lengths.size());
    std::uint64_t written = written_;
    for (const std::size_t length : lengths) {
        const std::uint64_t offset = written;
        written += stored_length(length);
        // With a 100-byte ring and 130 bytes written, offsets below 30 have been overwritten.
        const std::uint64_t keep_from = written > bytes_.size() ? written - bytes_.size() : 0;
        std::size_t kept =
            (size_ - plan.dropped_existing) + (new_offsets.size() - plan.dropped_new);
        while (kept > 0) {
            // Rows already in the log are older than the whole batch, so they go first; batch rows
            // follow once none are left.
            const bool existing = plan.dropped_existing < size_;
            const std::uint64_t oldest =
                existing ? row(plan.dropped_existing).byte_offset : new_offsets[plan.dropped_new];
            if (kept < rows_.size() && oldest >= keep_from)
                break;
            ++(existing ? plan.dropped_existing : plan.dropped_new);
            --kept;
        }
        new_offsets.push_back(offset);
    }
    return plan;
}

void EventLog::evict_front(std::size_t n) {
    n = std::min(n, size_);
    head_ = (head_ + n) % rows_.size();
    size_ -= n;
}

std::size_t EventLog::push(MonitorRow row, std::span<const std::uint8_t> bytes) {
    const std::size_t length = stored_length(bytes.size());
    row.byte_offset = written_;
    row.byte_count = static_cast<std::uint32_t>(length);
    for (std::size_t k = 0; k < length; ++k)
        bytes_[(written_ + k) % bytes_.size()] = bytes[k];
    written_ += length;
    const std::uint64_t keep_from = written_ > bytes_.size() ? written_ - bytes_.size() : 0;
    std::size_t dropped = 0;
    // The new row is not counted yet, so a full ring must free one slot. Its own bytes always fit,
    // since their length was capped to the ring.
    while (size_ > 0 && (size_ == rows_.size() || rows_[head_].byte_offset < keep_from)) {
        evict_front(1);
        ++dropped;
    }
    rows_[(head_ + size_) % rows_.size()] = row;
    ++size_;
    return dropped;
}

// written_ keeps running: only its distance to later offsets and its remainder matter.
void EventLog::clear() {
    head_ = 0;
    size_ = 0;
}

}  // namespace monitor

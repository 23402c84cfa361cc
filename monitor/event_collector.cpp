/*
 * Turns link events into rows on the calling thread and hands them over in batches. frame_event
 * fills the plain fields without the lock, then under mutex_ updates current_, copies the bytes
 * and appends the row; take swaps the whole batch out. The callback runs after the lock is
 * released, so it can call take itself without deadlock.
 */
#include "monitor/event_collector.h"

#include <chrono>

namespace monitor {
namespace {
std::int64_t micros(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}
std::int64_t wall_minus_steady_us() {
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(wall).count() -
           std::chrono::duration_cast<std::chrono::microseconds>(steady).count();
}
}  // namespace

EventCollector::EventCollector(std::function<void()> pending)
    : pending_callback_(std::move(pending)), wall_offset_us_(wall_minus_steady_us()) {}

void EventCollector::frame_event(const FrameEvent& event) {
    MonitorRow row;
    row.kind = event.kind;
    row.discard = event.discard;
    row.address = event.address;
    row.function = event.function;
    row.at_us = micros(event.at.time_since_epoch());
    // The offset is fixed at construction, so wall times keep the steady clock's spacing even if
    // the system clock is set later.
    row.wall_us = row.at_us + wall_offset_us_;
    row.round_trip_us = event.round_trip ? micros(*event.round_trip) : -1;
    row.paused = paused_;
    const bool port =
        event.kind == FrameEvent::Kind::PortOpened || event.kind == FrameEvent::Kind::PortClosed;
    bool first = false;
    {
        std::lock_guard guard(mutex_);
        // Done before the capacity check, so a reply stored after the next take still refers to
        // the right request when the request's own row was lost.
        if (event.kind == FrameEvent::Kind::Request || event.kind == FrameEvent::Kind::Broadcast)
            current_ = decode_request(event.bytes);
        row.request = current_;
        if (pending_.rows.size() >= kMaxPending) {
            ++pending_.lost;
            return;
        }
        first = pending_.rows.empty();
        row.byte_offset = pending_.bytes.size();
        // A port event stores the characters of its port text in place of frame bytes; summary
        // turns them back into text.
        if (port) {
            pending_.bytes.insert(pending_.bytes.end(), event.port.begin(), event.port.end());
            row.byte_count = static_cast<std::uint32_t>(event.port.size());
        } else {
            pending_.bytes.insert(pending_.bytes.end(), event.bytes.begin(), event.bytes.end());
            row.byte_count = static_cast<std::uint32_t>(event.bytes.size());
        }
        pending_.rows.push_back(row);
    }
    if (first && pending_callback_)
        pending_callback_();
}

EventCollector::Batch EventCollector::take() {
    Batch batch;
    {
        std::lock_guard guard(mutex_);
        // After the swap this reserved, empty batch becomes pending_, so the next batch starts
        // with the room the last one had grown to, and with lost at 0.
        batch.rows.reserve(pending_.rows.capacity());
        batch.bytes.reserve(pending_.bytes.capacity());
        std::swap(batch, pending_);
    }
    return batch;
}

}  // namespace monitor

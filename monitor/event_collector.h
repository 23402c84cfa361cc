#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "link/frame_event.h"
#include "monitor/monitor_row.h"

namespace monitor {

// Takes the link's frame events on whatever thread they happen and keeps them until the UI
// thread takes them as one batch. The first event after a take calls `pending`, so the UI
// thread is woken once per batch, never per event. Copies the bytes into one growing store
// per batch: no allocation per event once the store has grown.
class EventCollector final : public FrameListener {
  public:
    // At most this many events wait for a take; beyond it they are counted as lost.
    static constexpr std::size_t kMaxPending = 100'000;

    explicit EventCollector(std::function<void()> pending = {});

    void frame_event(const FrameEvent& event) override;

    struct Batch {
        std::vector<MonitorRow> rows;  // byte_offset: into `bytes`
        std::vector<std::uint8_t> bytes;
        std::uint64_t lost = 0;
    };
    // Everything that arrived since the last take, oldest first.
    [[nodiscard]] Batch take();

    // While paused, events are still passed on (for the figures) but marked not to be kept.
    void set_paused(bool paused) { paused_ = paused; }
    [[nodiscard]] bool paused() const { return paused_; }

  private:
    std::function<void()> pending_callback_;
    std::atomic<bool> paused_{false};
    // Wall clock minus monotonic clock, in microseconds, taken once.
    const std::int64_t wall_offset_us_;
    std::mutex mutex_;
    Batch pending_;
    RequestInfo current_;  // the last request sent
};

}  // namespace monitor

#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/status_sample.h"
#include "plot/min_max_decimation.h"
#include "plot/sample_ring.h"
#include "plot/wall_clock.h"

namespace plot {

// What the plot window shows, without the window: the samples of the status replies in a
// ring, read back decimated for drawing, at a cursor, or as CSV.
//
// on_status_sample runs on the thread that stores replies; everything else on the UI thread.
// One mutex guards the ring: the storing thread holds it only to append one sample.
class PlotModel final : public StatusListener {
  public:
    using TimePoint = SampleRing::TimePoint;
    // An hour at the fastest interval, 50 ms.
    static constexpr std::size_t kDefaultCapacity = 72'000;

    explicit PlotModel(std::size_t capacity = kDefaultCapacity, WallClock clock = {})
        : clock_(clock), ring_(capacity) {}

    // Called after each sample is kept, on the storing thread, outside the lock: the window
    // schedules a redraw.
    void set_on_sample(std::function<void()> callback) { on_sample_ = std::move(callback); }

    void on_status_sample(const StatusSample& sample) override;

    void clear();
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] std::size_t capacity() const { return ring_.capacity(); }
    [[nodiscard]] std::optional<StatusSample> newest() const;
    // The sample nearest to t, or nullopt when there is none within `within` of it.
    [[nodiscard]] std::optional<StatusSample> nearest(TimePoint t,
                                                      std::chrono::nanoseconds within) const;
    // See decimate_min_max.
    [[nodiscard]] std::vector<PlotPoint> decimated(StatusSeries series, TimePoint from,
                                                   TimePoint to, int columns) const;
    [[nodiscard]] const WallClock& clock() const { return clock_; }
    // The CSV of every sample kept; see save_csv.
    void save_csv(const std::string& path) const;

  private:
    const WallClock clock_;
    mutable std::mutex mutex_;
    SampleRing ring_;
    std::function<void()> on_sample_;
};

}  // namespace plot

#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "device/status_sample.h"

namespace plot {

// The last `capacity` samples, oldest first; a sample beyond the capacity replaces the
// oldest. Samples arrive in time order (one thread stores replies), which the searches rely
// on. Not synchronised: PlotModel guards it.
class SampleRing {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit SampleRing(std::size_t capacity);

    void push(const StatusSample& sample);
    void clear();

    [[nodiscard]] std::size_t size() const { return samples_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] bool empty() const { return samples_.empty(); }
    // i = 0 is the oldest sample kept.
    [[nodiscard]] const StatusSample& at(std::size_t i) const;
    [[nodiscard]] const StatusSample& newest() const { return at(size() - 1); }

    // The index of the first sample at or after t (size() when there is none).
    [[nodiscard]] std::size_t lower_bound(TimePoint t) const;

  private:
    std::size_t capacity_;
    std::size_t oldest_ = 0;  // where the oldest sample sits once the storage is full
    std::vector<StatusSample> samples_;
};

}  // namespace plot

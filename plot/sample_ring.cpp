/*
 * Keeps the newest samples in a vector that becomes circular once full. Callers index by age, and
 * at() translates that to a storage slot.
 */
#include "plot/sample_ring.h"

#include <algorithm>

namespace plot {

// At least one slot, so push never takes a remainder by zero.
SampleRing::SampleRing(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

void SampleRing::push(const StatusSample& sample) {
    // The storage grows with the samples, so a window that never samples holds no memory.
    if (samples_.size() < capacity_) {
        samples_.push_back(sample);
        return;
    }
    samples_[oldest_] = sample;
    oldest_ = (oldest_ + 1) % capacity_;
}

void SampleRing::clear() {
    samples_.clear();
    oldest_ = 0;
}

const StatusSample& SampleRing::at(std::size_t i) const {
    // With three slots and oldest_ at 1, i = 2 wraps to slot 0. The ring must not be empty.
    return samples_[(oldest_ + i) % samples_.size()];
}

std::size_t SampleRing::lower_bound(TimePoint t) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (at(mid).at < t) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

}  // namespace plot

/*
 * Shares one sample ring between the thread that stores replies and the readers. Each operation
 * here that touches the ring holds the mutex, and results leave as copies, so no reference into
 * the ring outlives the lock.
 */
#include "plot/plot_model.h"

#include "plot/csv_export.h"

namespace plot {

void PlotModel::on_status_sample(const StatusSample& sample) {
    {
        std::lock_guard lock(mutex_);
        ring_.push(sample);
    }
    // The lock is already released, so the callback may call back into the model without
    // deadlocking.
    if (on_sample_)
        on_sample_();
}

void PlotModel::clear() {
    std::lock_guard lock(mutex_);
    ring_.clear();
}

std::size_t PlotModel::size() const {
    std::lock_guard lock(mutex_);
    return ring_.size();
}

std::optional<StatusSample> PlotModel::newest() const {
    std::lock_guard lock(mutex_);
    if (ring_.empty())
        return std::nullopt;
    return ring_.newest();
}

std::optional<StatusSample> PlotModel::nearest(TimePoint t, std::chrono::nanoseconds within) const {
    std::lock_guard lock(mutex_);
    if (ring_.empty())
        return std::nullopt;
    // With samples in time order, only this one and its predecessor can be nearest to t.
    const std::size_t after = ring_.lower_bound(t);
    std::optional<std::size_t> best;
    auto distance = [&](std::size_t i) {
        const auto d = ring_.at(i).at - t;
        return d < d.zero() ? -d : d;
    };
    if (after < ring_.size())
        best = after;
    // A tie goes to the earlier sample: between 100 ms and 200 ms, a cursor at 150 ms picks 100
    // ms.
    if (after > 0 && (!best || distance(after - 1) <= distance(*best)))
        best = after - 1;
    if (!best || distance(*best) > within)
        return std::nullopt;
    return ring_.at(*best);
}

std::vector<PlotPoint> PlotModel::decimated(StatusSeries series, TimePoint from, TimePoint to,
                                            int columns) const {
    std::lock_guard lock(mutex_);
    return decimate_min_max(ring_, series, from, to, columns);
}

void PlotModel::save_csv(const std::string& path) const {
    // Written from a copy: the storing thread waits for the copy only, not for the disk.
    std::vector<StatusSample> samples;
    {
        std::lock_guard lock(mutex_);
        samples.reserve(ring_.size());
        for (std::size_t i = 0; i < ring_.size(); ++i)
            samples.push_back(ring_.at(i));
    }
    // The qualifier is needed: a plain save_csv would find this member function instead of the
    // free one.
    plot::save_csv(path, samples, clock_);
}

}  // namespace plot

#pragma once

#include <chrono>
#include <vector>

#include "device/status_sample.h"
#include "plot/sample_ring.h"

namespace plot {

struct PlotPoint {
    std::chrono::steady_clock::time_point at;
    double value = 0;
};

// The points that draw one series over [from, to] on `columns` pixel columns: per column its
// lowest and its highest sample, in time order (one point when they are the same sample), so
// every peak stays visible however many samples share a column. The last sample before
// `from` leads, so the line enters from the left edge. At most 2 × columns + 1 points.
[[nodiscard]] std::vector<PlotPoint> decimate_min_max(const SampleRing& ring, StatusSeries series,
                                                      SampleRing::TimePoint from,
                                                      SampleRing::TimePoint to, int columns);

}  // namespace plot

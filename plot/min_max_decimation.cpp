/*
 * Reduces the samples of a time range to the lowest and highest per pixel column in a single pass.
 * It remembers indices rather than values, which lets flush emit each pair in time order. The ring
 * must not change during the call.
 */
#include "plot/min_max_decimation.h"

#include <cstddef>

namespace plot {

std::vector<PlotPoint> decimate_min_max(const SampleRing& ring, StatusSeries series,
                                        SampleRing::TimePoint from, SampleRing::TimePoint to,
                                        int columns) {
    std::vector<PlotPoint> points;
    if (columns <= 0 || to <= from || ring.empty())
        return points;
    const std::size_t first = ring.lower_bound(from);
    // The extra nanosecond makes the range include samples exactly at `to`.
    const std::size_t end = ring.lower_bound(to + std::chrono::nanoseconds(1));
    const auto point = [&](std::size_t i) {
        const StatusSample& s = ring.at(i);
        return PlotPoint{s.at, s.value(series)};
    };
    points.reserve(2 * static_cast<std::size_t>(columns) + 1);
    if (first > 0)
        points.push_back(point(first - 1));

    const auto span = static_cast<double>((to - from).count());
    int column = -1;
    std::size_t low = 0;
    std::size_t high = 0;
    const auto flush = [&] {
        if (column < 0)
            return;
        if (low == high) {
            points.push_back(point(low));
        } else {
            points.push_back(point(low < high ? low : high));
            points.push_back(point(low < high ? high : low));
        }
    };
    for (std::size_t i = first; i < end; ++i) {
        const StatusSample& s = ring.at(i);
        // Over a span of 1000 ns and 100 columns, an offset of 255 ns falls in column 25. Time
        // order means the column never goes back, so each is flushed once.
        int c = static_cast<int>(static_cast<double>((s.at - from).count()) / span * columns);
        if (c >= columns)
            c = columns - 1;  // the sample at `to` itself
        const double v = s.value(series);
        if (c != column) {
            flush();
            column = c;
            low = high = i;
        } else if (v < ring.at(low).value(series)) {
            // Strict comparisons leave low equal to high in a flat column, which then yields one
            // point.
            low = i;
        } else if (v > ring.at(high).value(series)) {
            high = i;
        }
    }
    // No later sample follows to trigger the flush of the last column.
    flush();
    return points;
}

}  // namespace plot

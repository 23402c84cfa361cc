/*
 * Decodes the followed live quantities from the register image, using the register map for type
 * and scale. kSources links each series to its address; its rows must stand in the order of
 * StatusSeries, because row_of uses the enum value as index.
 */
#include "device/status_sample.h"

#include <algorithm>

#include "device/conversions.h"
#include "device/register_map.h"

namespace {

// clang-format off
constexpr std::array<StatusSeriesSource, kStatusSeriesCount> kSources{{
    {StatusSeries::Speed,    17},
    {StatusSeries::Current,  16},
    {StatusSeries::Position, 19},
    {StatusSeries::Load,     31},
    {StatusSeries::Supply,   36},
}};
// clang-format on

const RegisterDef& row_of(StatusSeries series) {
    // Every source address has its row in the map: the sources are built from it.
    return *find_register(kSources[static_cast<std::size_t>(series)].address);
}

}  // namespace

const std::array<StatusSeriesSource, kStatusSeriesCount>& status_series_sources() {
    return kSources;
}

int status_series_decimals(StatusSeries series) {
    return step_decimals(row_of(series).step);
}

// The whole span from 16 to 36 is needed: start 16 with count 21 passes, count 20 misses 36. For
// the pair at 19, address 20 must be covered too.
bool read_covers_status_series(std::uint32_t start, std::uint32_t count) {
    return std::all_of(kSources.begin(), kSources.end(), [&](const StatusSeriesSource& s) {
        const std::uint32_t last = s.address + (row_of(s.series).is_pair() ? 1u : 0u);
        return s.address >= start && last < start + count;
    });
}

StatusSample status_sample_of(const RegImage& image, std::chrono::steady_clock::time_point at) {
    StatusSample sample{at, {}};
    for (const auto& source : kSources)
        sample.values[static_cast<std::size_t>(source.series)] =
            register_value(row_of(source.series), image);
    return sample;
}

/*
 * Holds the fixed table that names and colours the plotted series, handed out whole or one row at
 * a time. Callers get references to static data, which stay valid throughout the run.
 */
#include "plot/plot_series.h"

namespace plot {
namespace {

using enum StatusSeries;

// clang-format off
constexpr std::array<SeriesStyle, kStatusSeriesCount> kStyles{{
    {Speed,    "PlotSpeed",    "PlotSpeedValue",    {"速度(RPM)",   "Speed(RPM)"},       "speed (RPM)",        0x1f77b4},
    {Current,  "PlotCurrent",  "PlotCurrentValue",  {"电流(A)",     "Current(A)"},       "current (A)",        0xd62728},
    {Position, "PlotPosition", "PlotPositionValue", {"转动位置(脉冲)", "Position(pulses)"}, "position (pulses)",  0x2ca02c},
    {Load,     "PlotLoad",     "PlotLoadValue",     {"负载率(%)",   "Load rate(%)"},     "load rate (%)",      0xff7f0e},
    {Supply,   "PlotSupply",   "PlotSupplyValue",   {"电源电压(V)", "Supply volt(V)"},   "supply voltage (V)", 0x9467bd},
}};
// clang-format on

}  // namespace

const std::array<SeriesStyle, kStatusSeriesCount>& series_styles() {
    return kStyles;
}

// The enum value is the row index. The row's own `series` is not compared, so a misplaced row
// would silently give another series' caption and colour.
const SeriesStyle& style_of(StatusSeries series) {
    return kStyles[static_cast<std::size_t>(series)];
}

}  // namespace plot

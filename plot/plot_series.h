#pragma once

#include <array>
#include <cstdint>

#include "device/status_sample.h"
#include "ui/message_box.h"

namespace plot {

// How the plot names and draws each series; in StatusSeries order.
struct SeriesStyle {
    StatusSeries series;
    const char* control;     // the series' check box in the plot window
    const char* value;       // the label beside it that shows the value at the cursor
    ui::Text caption;        // check box caption, unit included
    const char* csv_header;  // column header of the export (one language: files are data)
    std::uint32_t rgb;       // line colour, 0xRRGGBB
};

[[nodiscard]] const std::array<SeriesStyle, kStatusSeriesCount>& series_styles();
[[nodiscard]] const SeriesStyle& style_of(StatusSeries series);

}  // namespace plot

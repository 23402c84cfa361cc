// The plot module: the live plot window and the chart module it draws with, loaded by the
// program when the plot is first opened. Everything else it uses is the program's own.
#include "app/qt/plot_module.h"

#include "app/qt/plot_window.h"

app::LivePlot* servocfg_make_live_plot(const app::LivePlotParts& parts) {
    return new app::PlotWindow(parts.core, parts.dialogs, parts.sink, parts.english,
                               parts.settings_file, parts.parent);
}

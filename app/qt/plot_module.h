#pragma once

#include "app/qt/live_plot.h"

// The maker the plot module exports (named by kMakeLivePlotSymbol): the live plot window.
extern "C" Q_DECL_EXPORT app::LivePlot* servocfg_make_live_plot(const app::LivePlotParts& parts);

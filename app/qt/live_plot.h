#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

class Tmainform;

namespace ui {
class Dialogs;
class UiSink;
}  // namespace ui

namespace app {

// The live plot window as the main window sees it. The window and the chart module it draws
// with live in a module of their own ("servocfg-plot.so"), which the program loads when the
// plot is first opened: start-up does not load the chart module.
class LivePlot : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;

    // Writes every text in the language in force.
    virtual void apply_language() = 0;
    // The baud rate or the framing changed: offers the intervals the line carries now.
    virtual void line_settings_changed() = 0;
    // The program ends: the geometry of an open window is kept, sampling stops.
    virtual void program_ends() = 0;

  Q_SIGNALS:
    // The core's sampling started, stopped or changed its interval: Timer1 follows.
    void samplingChanged();
};

// What the plot window is made with. Boxes go through sink.
struct LivePlotParts {
    Tmainform& core;
    ui::Dialogs& dialogs;
    ui::UiSink& sink;
    const std::atomic<std::uint8_t>& english;
    std::string settings_file;
    QWidget* parent;
};

using MakeLivePlot = LivePlot* (*)(const LivePlotParts&);

// The name the plot module gives its maker.
inline constexpr char kMakeLivePlotSymbol[] = "servocfg_make_live_plot";

// Loads the plot module: the one installed beside the program (in the build tree too), else
// the one of the installed package. Its maker, or nullptr with why saying, for each place
// tried, what failed.
[[nodiscard]] MakeLivePlot load_live_plot_module(std::string& why);

}  // namespace app

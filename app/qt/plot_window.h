#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/qt/live_plot.h"
#include "app/qt/window_place.h"
#include "app/tmainform.h"
#include "device/status_sample.h"
#include "plot/plot_model.h"
#include "ui/dialogs.h"
#include "ui/ui_sink.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace app {

class PlotStrip;

// The live plot "FormPlot": speed, current, position, load rate and supply voltage of the
// status replies over the last 10 s, 60 s or 10 min, one strip per series.
//
// While it is open it listens to the stored status replies (manual reads included); closed,
// it neither listens nor samples. "开始采样" makes the core read the status at the interval
// chosen, in place of the once-a-second read of "自动更新"; closing the window stops it.
// Pause freezes the view while the samples keep coming. A cursor (pointer over a strip, a
// click pins it, another click lets it go) shows the values at a time. Samples go out as
// CSV, the strips as PNG, both through the save dialog.
class PlotWindow final : public LivePlot {
    Q_OBJECT

  public:
    // Boxes go through sink, one at a time and without holding up the other windows.
    PlotWindow(Tmainform& core, ui::Dialogs& dialogs, ui::UiSink& sink,
               const std::atomic<std::uint8_t>& english, std::string settings_file,
               QWidget* parent);
    ~PlotWindow() override;

    void apply_language() override;
    void line_settings_changed() override;
    void program_ends() override;
    // Draws the samples now (a paused view too).
    void redraw();

    [[nodiscard]] plot::PlotModel& model() { return model_; }
    [[nodiscard]] PlotStrip& strip(StatusSeries series) {
        return *rows_[static_cast<std::size_t>(series)].strip;
    }
    // The interval picked in the list.
    [[nodiscard]] std::chrono::milliseconds interval_chosen() const;
    [[nodiscard]] bool paused() const { return paused_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Row {
        QCheckBox* shown = nullptr;
        QLabel* value = nullptr;
        PlotStrip* strip = nullptr;
    };

    void build();
    void fill_intervals();
    void set_sampling(bool on);
    void apply_interval();
    void set_paused(bool on);
    void export_csv();
    void save_png();
    // The pointer at a time on the strips' axis: seconds before the end of the view.
    void hover(double at_s);
    void pin(double at_s);
    [[nodiscard]] plot::PlotModel::TimePoint time_at(double at_s) const;
    void leave();
    void show_cursor();
    void save_geometry();
    void post_redraw();
    // Lines up the time axes of the strips shown.
    void align_strips();
    [[nodiscard]] bool english() const { return english_.load() != 0; }
    [[nodiscard]] std::chrono::milliseconds span() const;

    Tmainform& core_;
    ui::Dialogs& dialogs_;
    ui::UiSink& sink_;
    const std::atomic<std::uint8_t>& english_;
    WindowPlace place_;
    plot::PlotModel model_;
    std::atomic<bool> redraw_posted_{false};
    // Redraws follow samples at most this often; one that comes sooner waits for the rest.
    static constexpr std::chrono::milliseconds kRedrawSpacing{200};
    QTimer* redraw_later_ = nullptr;
    std::chrono::steady_clock::time_point last_redraw_{};

    QPushButton* sampling_ = nullptr;
    QComboBox* interval_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* pause_ = nullptr;
    QLabel* cursor_time_ = nullptr;
    QWidget* strips_ = nullptr;
    std::array<Row, kStatusSeriesCount> rows_{};

    bool paused_ = false;
    std::optional<plot::PlotModel::TimePoint> cursor_;
    bool cursor_pinned_ = false;
    // The view's time range, as last drawn.
    plot::PlotModel::TimePoint view_from_{};
    plot::PlotModel::TimePoint view_to_{};
};

}  // namespace app

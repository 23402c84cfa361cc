#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/qt/bus_monitor_model.h"
#include "app/qt/window_place.h"
#include "link/communication.h"
#include "monitor/event_collector.h"
#include "ui/dialogs.h"
#include "ui/ui_sink.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace app {

// The bus monitor: every frame event of the link while the window is open, one row each,
// with the line's figures beside and below. Modeless and resizable; where it stood is kept
// in the settings file. Closed, it takes nothing from the link.
class BusMonitorWindow final : public QWidget {
    Q_OBJECT

  public:
    BusMonitorWindow(COMMUNICATION& link, ui::Dialogs& dialogs, ui::UiSink& sink,
                     std::function<bool()> english, std::string settings_file,
                     QWidget* parent = nullptr, std::size_t rows = monitor::EventLog::kDefaultRows);
    ~BusMonitorWindow() override;

    // Shows the window, or brings it to the front when it is open.
    void open();
    // Every text follows the language in force.
    void language_changed();
    // Saves where the window stands (when it closes, and at exit).
    void save_geometry();

    [[nodiscard]] BusMonitorModel& model() { return *model_; }
    [[nodiscard]] QTableView& view() { return *view_; }
    // Takes what the link reported so far now, instead of at the next refresh.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void build();
    void schedule_refresh();
    void update_figures();
    void export_csv();
    void follow_tail();

    COMMUNICATION& link_;
    ui::Dialogs& dialogs_;
    ui::UiSink& sink_;
    std::function<bool()> english_;
    WindowPlace place_;
    monitor::EventCollector collector_;
    BusMonitorModel* model_ = nullptr;
    BusMonitorFilter* filter_ = nullptr;
    QTableView* view_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* filter_button_ = nullptr;
    QMenu* filter_menu_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* reset_ = nullptr;
    QGroupBox* figures_box_ = nullptr;
    std::array<QLabel*, 9> figure_names_{};
    std::array<QLabel*, 9> figure_values_{};
    QLabel* status_ = nullptr;
    bool scrolling_ = false;  // our own scroll to the bottom, not the operator's
};

}  // namespace app

#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/qt/live_plot.h"
#include "app/qt/qt_ui_bridge.h"
#include "app/tmainform.h"
#include "ui/dialogs.h"

class QRadioButton;
class QTimer;
class TForm1;
class TForm2;

namespace app {

class BoardFinderWindow;
class BusMonitorWindow;
class CompareWindow;

// The main window "mainform": the widgets of the form, the hidden windows Form1 and Form2,
// Timer1, and the wiring of widget signals to the handlers of the core Tmainform.
//
// Handlers are connected with on_click / on_pick / on_action in connect_handlers(): a
// button's clicked(), a combo box's activated() (operator picks only, like the form's
// OnChange) and a menu action's triggered() call a Tmainform method on the UI thread.
class MainWindow final : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 702;
    static constexpr int kClientHeight = 587;

    MainWindow(AppContext& context, ui::Dialogs& dialogs, const std::string& settings_folder);
    ~MainWindow() override;

    [[nodiscard]] Tmainform& core() { return *core_; }
    [[nodiscard]] QtUiBridge& bridge() { return *bridge_; }
    [[nodiscard]] TForm1& form1() { return *form1_; }
    // The About window and the comparison window: made on first use.
    [[nodiscard]] TForm2& form2();
    [[nodiscard]] CompareWindow& compare_window();
    // The bus monitor, made when first opened; nullptr until then.
    [[nodiscard]] BusMonitorWindow* bus_monitor() { return bus_monitor_; }
    void open_bus_monitor();
    // The live plot window, made when the menu first opens it; nullptr until then.
    [[nodiscard]] LivePlot* plot_window() { return plot_; }
    // What makes the plot window; unset, the plot module is loaded when the plot first opens.
    void set_live_plot_maker(MakeLivePlot make) { make_plot_ = make; }
    // The search for boards, made when the menu first opens it; nullptr until then.
    [[nodiscard]] BoardFinderWindow* board_finder() { return finder_; }

    // Saves the settings, releases boxes a worker waits on and stops the worker, in this
    // order; once. Runs when the window closes, or at destruction at the latest.
    void shut_down();
    // Menu "选项" → "实时曲线…" (and --plot): shows the plot window, or brings it to the
    // front. The first time, the plot module is loaded; when it cannot be, a box says why.
    void open_plot();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Handler = void (Tmainform::*)();

    void build_menu();
    // Menu "选项" → "查找设备…": shows the search window, or brings it to the front.
    void open_finder();
    void language_changed();
    void on_timer1();
    void run_due_ticks();
    // Starts Timer1 for the next moment something falls due, or stops it when nothing ages.
    void reschedule_timer1();
    void connect_handlers();
    // Every field of the register pages tells the core when the operator changes it.
    void connect_field_edits();
    void on_click(const char* button, Handler handler);
    void on_pick(const char* combo_box, Handler handler);
    void on_action(const char* action, Handler handler);
    void on_click(const char* button, std::function<void()> handler);
    // editingFinished: Enter or the focus leaving the field.
    void on_edit_done(const char* edit, std::function<void()> handler);
    // Any item of a radio group becomes checked (a click, the arrow keys, a screen reader).
    void on_radio_click(const char* group, std::function<void()> handler);
    template <typename Control>
    [[nodiscard]] Control* control(const char* name) const;

    AppContext& context_;
    ui::Dialogs& dialogs_;
    TForm1* form1_ = nullptr;
    TForm2* form2_ = nullptr;
    QWidget* form3_ = nullptr;
    CompareWindow* compare_ = nullptr;
    BusMonitorWindow* bus_monitor_ = nullptr;
    LivePlot* plot_ = nullptr;
    MakeLivePlot make_plot_ = nullptr;
    BoardFinderWindow* finder_ = nullptr;
    QTimer* timer1_ = nullptr;
    static constexpr int kTickMs = 10;
    static constexpr qint64 kMaxCatchUp = 6000;
    COMMUNICATION::Clock::time_point timer1_start_;
    qint64 ticks_done_ = 0;
    bool burst_pending_ = false;
    // The core goes before the bridge it uses: members are destroyed in reverse order.
    std::unique_ptr<QtUiBridge> bridge_;
    std::unique_ptr<Tmainform> core_;
    std::map<QObject*, std::function<void(QRadioButton*)>> radio_hooks_;
    bool shown_ = false;
    bool shut_down_ = false;
};

}  // namespace app

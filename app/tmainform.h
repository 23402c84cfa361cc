#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/about_form.h"
#include "app/app_context.h"
#include "app/board_scan.h"
#include "app/port_settings_group.h"
#include "app/sample_clock.h"
#include "app/worker.h"
#include "backup/backup_commands.h"
#include "backup/board_comparison.h"
#include "device/block_run.h"
#include "device/device_info_group.h"
#include "device/general_register_page.h"
#include "device/live_status_group.h"
#include "device/motor_control_page.h"
#include "device/page_command.h"
#include "device/page_state.h"
#include "device/parameter_pages.h"
#include "device/reply_dispatcher.h"
#include "device/status_sample.h"
#include "download/user_program_page.h"
#include "ui/dialogs.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

// The main window's core: frame, menu, Timer1, settings file and worker, and the groups and
// pages it composes. Qt-free: it reads the form through FormView, changes it through UiSink
// and shows boxes and file dialogs through Dialogs. Every method runs on the UI thread.
class Tmainform {
  public:
    // settings_folder holds paraset.ini: the executable's folder in the program.
    Tmainform(AppContext& context, ui::FormView& form, ui::UiSink& sink, ui::Dialogs& dialogs,
              std::string settings_folder);
    ~Tmainform();
    Tmainform(const Tmainform&) = delete;
    Tmainform& operator=(const Tmainform&) = delete;

    // The window became visible (once per run): restores the settings, starts the worker.
    void FormShow();
    // The window is going away at exit: saves the settings. A failed save is shown with the
    // error report and the program goes on.
    void FormDestroy();
    // Stops and joins the worker; idempotent. Runs after FormDestroy and after the UI bridge
    // released any box the worker waits on.
    void exit();

    // Menu "文件": load and save the parameter backup file.
    void N4Click() { backup_.N4Click(); }
    void N5Click() { backup_.N5Click(); }
    // "与设备比较…": reads the four blocks to learn what the board holds (the fields keep
    // their values), then opens the comparison window. A closed port gives "串口未打开！".
    void CompareWithBoard1Click();
    // "写入全部参数…": writes the pages holding edited or loaded fields, each block read
    // back and compared. A field that is not a number ends it before anything is sent; new
    // line settings of the board are written last, after a warning the operator may cancel.
    // Both runs go to the slave address in force at their start, never to address 0, and
    // only when no other operation runs on the line (each refusal says why).
    void WriteAll1Click();
    // The progress window of the operation on the line was closed (its Stop button, Escape):
    // the operation ends before its next request and says what reached the board.
    void stop_line_operation();
    // The comparison of the pages with what the board holds, as the pages show now; the
    // fields that differ are marked on their pages until written or read.
    [[nodiscard]] std::vector<backup::ComparisonRow> comparison_rows();
    [[nodiscard]] const BlockRun& block_run() const { return block_run_; }
    [[nodiscard]] bool english() const { return context_.english(); }

    // Menu "选项": the interface in English, in Chinese. Nothing happens when that language
    // is already in force.
    void English1Click();
    void N6Click();
    // Menu "关于": shows the About window, or brings it to the front when it is open.
    void N3Click();

    // Menu "选项" → "查找设备…": searches the line through the link the window uses, holding it
    // until the search ends; the port's settings are fixed meanwhile. With the port closed or
    // another operation running on the line it says why and does not start. False when it did
    // not start. With stop_at_first the search ends at the first board that answers.
    bool start_board_scan(const app::ScanPlan& plan, app::ScanListener* listener,
                          bool stop_at_first = false);
    void stop_board_scan() { board_scan_.stop(); }
    [[nodiscard]] const app::BoardScan& board_scan() const { return board_scan_; }
    // The line setting in force, as the lists show it.
    [[nodiscard]] app::LineChoice line_in_force() const;
    // A found board was picked: the baud rate, framing and address take its settings, as if
    // the operator had picked them, and its identity is known from now on.
    void pick_found_board(const app::FoundBoard& board);

    // One 10 ms tick of Timer1; `at` is when the tick fell due. True when this tick raised
    // the second's flag.
    bool Timer1Timer(COMMUNICATION::Clock::time_point at = COMMUNICATION::Clock::now());

    // How many 10 ms ticks from the last one handled until something falls due: a threshold
    // of the request in flight (broadcast pause, write lock, time-out) or, on an open port,
    // the next second while the automatic refresh runs and the next sample while sampling. nullopt
    // when nothing ages: Timer1 may then sleep.
    [[nodiscard]] std::optional<int> next_due() const;
    // Timer1 wakes from sleep at `at`: the ticks it slept through matter to nobody but the
    // link's count since its last send.
    void catch_up(COMMUNICATION::Clock::time_point at) { context_.communication.catch_up(at); }

    // Called on the UI thread after the language changed (also at start in English).
    void set_language_changed(std::function<void()> callback) {
        language_changed_ = std::move(callback);
    }

    // Called, from any thread, when something may have started ageing (a request was sent).
    void set_ageing_started(std::function<void()> callback) {
        ageing_started_ = std::move(callback);
    }

    // Group "通讯设置".
    void ComboBox2Change() { port_settings_.ComboBox2Change(); }
    void ComboBox5Change() { port_settings_.ComboBox5Change(); }

    // "自动更新" of the live status group was ticked or cleared. The worker reads the mirror,
    // never the widget.
    void CheckBox1Click();

    // The plot's sampling: a status read at every interval while the port is open, in place
    // of the once-a-second read of "自动更新". A sample that finds the link busy is skipped.
    // The interval is never shorter than a status read takes on the line as set now: a
    // shorter one becomes the shortest offered. Stopping returns to the once-a-second read.
    void start_sampling(std::chrono::milliseconds interval);
    void stop_sampling() { sample_clock_.stop(); }
    [[nodiscard]] bool sampling() const { return sample_clock_.running(); }
    [[nodiscard]] std::chrono::milliseconds sample_interval() const {
        return sample_clock_.interval();
    }
    // A sampling moment came and the worker has not yet taken it.
    [[nodiscard]] bool sample_waiting() const { return sample_clock_.flag_up(); }
    // The sampling intervals the line as set now carries, slowest first.
    [[nodiscard]] std::vector<std::chrono::milliseconds> offered_sample_intervals() const;
    // Receives every stored status reply; nullptr: nobody (and no sample is made).
    void set_status_listener(StatusListener* listener) {
        dispatcher_.set_status_listener(listener);
    }

    [[nodiscard]] const std::string& settings_file() const { return settings_file_; }
    [[nodiscard]] bool worker_running() const { return worker_.running(); }
    [[nodiscard]] app::PortSettingsGroup& port_settings() { return port_settings_; }
    [[nodiscard]] DeviceInfoGroup& device_info() { return device_info_; }
    [[nodiscard]] LiveStatusGroup& live_status() { return live_status_; }
    [[nodiscard]] MotorControlPage& motor_control() { return motor_control_; }
    [[nodiscard]] ParameterPages& parameter_pages() { return parameter_pages_; }
    [[nodiscard]] GeneralRegisterPage& general_registers() { return general_registers_; }
    [[nodiscard]] UserProgramPage& user_program() { return user_program_; }
    [[nodiscard]] app::AboutForm& about() { return about_; }
    // The page at this index of PageControl1 came to the front.
    void PageControl1Change(int page_index) { parameter_pages_.show_page(page_index); }

    // The operator changed a field of a register page (typed into an edit, picked a list
    // item, clicked a check box): a write sends what it now shows, and its page is marked.
    // Fields of no register page are ignored.
    void field_edited(std::string_view field);
    // The operator left an edit of a register page that was changed: a value its field cannot
    // hold is refused at once, in a box that names the field and what it takes; the text stays
    // for correction (the page's write refuses it too, sending nothing).
    void field_left(std::string_view field);
    [[nodiscard]] const PageState& page_state() const { return page_state_; }

  private:
    // The slave address a comparison or write of every page goes to: nullopt, with the
    // reason shown, when the port is closed, another operation runs or the address is 0.
    [[nodiscard]] std::optional<std::uint8_t> operation_target(LineOperation::Kind kind);
    // The board requests go to now: the port, line settings and slave address in force.
    [[nodiscard]] BoardKey board_in_use() const;
    // The port, a line setting or the address changed.
    void board_changed();
    // After a start of the block run: its refusal shown, or the worker woken.
    void start_block_run(std::optional<LineOperation::Kind> refused);
    // One pass of the worker loop.
    void worker_pass();
    void switch_language(bool english);

    AppContext& context_;
    ui::FormView& form_;
    ui::UiSink& sink_;
    ui::Dialogs& dialogs_;
    const std::string settings_file_;
    std::atomic<bool> auto_update_{false};
    app::SampleClock sample_clock_;
    std::function<void()> ageing_started_;
    std::function<void()> language_changed_;
    PageState page_state_;
    PageLink page_link_;
    backup::BackupCommands backup_;
    ParameterPages parameter_pages_;
    GeneralRegisterPage general_registers_;
    DeviceInfoGroup device_info_;
    LiveStatusGroup live_status_;
    MotorControlPage motor_control_;
    ReplyDispatcher dispatcher_;
    BlockRun block_run_;
    UserProgramPage user_program_;
    app::PortSettingsGroup port_settings_;
    app::AboutForm about_;
    app::BoardScan board_scan_;
    // Last member: destroyed (stopped) first, while everything its pass uses still exists.
    app::Worker worker_;
};

#pragma once

#include <string>

#include <atomic>

#include "app/app_context.h"
#include "app/port_settings_group.h"
#include "app/worker.h"
#include "device/device_info_group.h"
#include "device/live_status_group.h"
#include "device/motor_control_page.h"
#include "device/parameter_pages.h"
#include "device/reply_dispatcher.h"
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

    // Menu "选项".
    void English1Click();
    void N6Click();

    // Timer1, every 10 ms; `at` is when the tick fell due. True when this tick raised the
    // second's flag.
    bool Timer1Timer(COMMUNICATION::Clock::time_point at = COMMUNICATION::Clock::now());
    // True while a request or a write lock is ageing, when each 10 ms tick matters at once.
    [[nodiscard]] bool ticks_needed() const { return !context_.communication.idle(); }

    // Group "通讯设置".
    void ComboBox2Change() { port_settings_.ComboBox2Change(); }
    void ComboBox5Change() { port_settings_.ComboBox5Change(); }

    // "自动更新" of the live status group was ticked or cleared. The worker reads the mirror,
    // never the widget.
    void CheckBox1Click();

    [[nodiscard]] const std::string& settings_file() const { return settings_file_; }
    [[nodiscard]] bool worker_running() const { return worker_.running(); }
    [[nodiscard]] app::PortSettingsGroup& port_settings() { return port_settings_; }
    [[nodiscard]] DeviceInfoGroup& device_info() { return device_info_; }
    [[nodiscard]] LiveStatusGroup& live_status() { return live_status_; }
    [[nodiscard]] MotorControlPage& motor_control() { return motor_control_; }
    [[nodiscard]] ParameterPages& parameter_pages() { return parameter_pages_; }

  private:
    // One pass of the worker loop.
    void worker_pass();

    AppContext& context_;
    ui::FormView& form_;
    ui::UiSink& sink_;
    ui::Dialogs& dialogs_;
    const std::string settings_file_;
    std::atomic<bool> auto_update_{false};
    ParameterPages parameter_pages_;
    DeviceInfoGroup device_info_;
    LiveStatusGroup live_status_;
    MotorControlPage motor_control_;
    ReplyDispatcher dispatcher_;
    app::PortSettingsGroup port_settings_;
    // Last member: destroyed (stopped) first, while everything its pass uses still exists.
    app::Worker worker_;
};

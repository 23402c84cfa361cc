#include "app/tmainform.h"

#include <exception>

#include "app/settings.h"
#include "ui/message_box.h"

namespace {
constexpr ui::Text kThreadFailed{"线程创建失败！", "Thread creation failed!"};
}  // namespace

Tmainform::Tmainform(AppContext& context, ui::FormView& form, ui::UiSink& sink,
                     ui::Dialogs& dialogs, std::string settings_folder)
    : context_(context),
      form_(form),
      sink_(sink),
      dialogs_(dialogs),
      settings_file_(app::settings_path(settings_folder)),
      port_settings_(context.usart, form, sink) {}

Tmainform::~Tmainform() {
    exit();
}

void Tmainform::FormShow() {
    const auto settings = app::read_tool_settings(settings_file_);

    // A port open at the end of the last run is not reopened: none is chosen at start.
    context_.usart.port.clear();
    port_settings_.restore_baud_index(settings.baudrate);
    port_settings_.restore_framing_index(settings.check);

    if (settings.english != 0) {
        // The switch does nothing when the flag is already 1, so it starts from 0.
        context_.english_ui = 0;
        English1Click();
    } else {
        context_.english_ui = 0;
    }

    if (!worker_.start([this] { worker_pass(); })) {
        dialogs_.message(ui::plain(kThreadFailed, context_.english()));
    }
}

void Tmainform::FormDestroy() {
    const app::ToolSettings settings{
        .baudrate = form_.selected_index("ComboBox2"),
        .check = form_.selected_index("ComboBox5"),
        .english = context_.english() ? 1 : 0,
    };
    try {
        app::write_tool_settings(settings_file_, settings);
    } catch (const std::exception& error) {
        dialogs_.message(ui::error_report(error.what()));
    }
}

void Tmainform::exit() {
    worker_.stop();
}

void Tmainform::English1Click() {
    if (context_.english_ui != 0)
        return;
    // TODO(language): write the English captions and lists into the form here.
    context_.english_ui = 1;
}

void Tmainform::N6Click() {
    if (context_.english_ui != 1)
        return;
    // TODO(language): write the Chinese captions and lists into the form here.
    context_.english_ui = 0;
}

void Tmainform::Timer1Timer() {
    if (context_.sys_timer.tick())
        worker_.wake();
    // TODO(transaction): age COMMUNICATION here under its lock: count tick up to 6000, free
    // the link 0.3 s after a broadcast, release write_lock after 0.5 s, raise timeout_flag
    // (and wake the worker) 1 s after an unanswered request.
}

void Tmainform::worker_pass() {
    // TODO(worker): automatic refresh on flag_1s, time-out report, dispatch_reply and
    // PRO_LOAD::pump. Until then the worker only idles on its condition variable.
}

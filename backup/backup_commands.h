#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "device/page_state.h"
#include "ui/dialogs.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

namespace backup {

// The File menu's backup commands. They touch the fields and the file only: no request, no
// look at the port or the link, so they run at any time. UI thread.
class BackupCommands {
  public:
    // The filter of both file dialogs; its pattern gives the default extension.
    static constexpr const char* kFilter = "ini files (*.ini)|*.ini";

    BackupCommands(const ui::FormView& form, ui::UiSink& sink, ui::Dialogs& dialogs,
                   PageState& state, const std::atomic<std::uint8_t>& english_ui)
        : form_(form), sink_(sink), dialogs_(dialogs), state_(state), english_ui_(english_ui) {}

    // "加载备份参数": asks for a file and loads it into the four pages, whole or not at all. A
    // cancelled dialog gives the failure box; a file that cannot be read, lacks a key or holds
    // a value that is no integer gives it with the reason on a second line, and changes
    // nothing.
    void N4Click();
    // "参数备份": asks for a file and saves the four pages into it. A cancelled dialog gives
    // the failure box; a field that does not convert, or a file that cannot be written, the
    // error report alone, with the file left as it was.
    //
    // The name proposed is that of the board whose values the pages show: with its identity
    // known (a read of registers 0..4 from it, or a board picked from a search), the dialog
    // proposes "<device-id>_addr<N>_<yyyymmdd>.ini"; otherwise none. When the pages show
    // values read from more than one board, the operator is asked first.
    void N5Click();

    // Where today's date comes from; tests fix it.
    void set_today(std::function<std::chrono::year_month_day()> today) {
        today_ = std::move(today);
    }
    // The name N5Click proposes now; empty when none.
    [[nodiscard]] std::string proposed_name() const;

  private:
    [[nodiscard]] bool english() const { return english_ui_.load() != 0; }

    const ui::FormView& form_;
    ui::UiSink& sink_;
    ui::Dialogs& dialogs_;
    PageState& state_;
    const std::atomic<std::uint8_t>& english_ui_;
    std::function<std::chrono::year_month_day()> today_;
};

}  // namespace backup

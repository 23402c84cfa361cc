#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ui/message_box.h"
#include "ui/ui_sink.h"

// The one operation on the line: a program download, a write of every page, a comparison
// with the board or a search for boards. Each is a run of requests that must all reach one
// board at one line setting, so only one runs at a time, and while it runs the fields that
// choose the port, the line settings and the slave address are disabled. They are enabled
// again however the run ends: done, stopped, failed or its port closed.
//
// Thread-safe: begun on the UI thread, ended on the UI thread or the worker. The owner's lock
// is the innermost; the updates and the end hook are made outside it.
class LineOperation {
  public:
    enum class Kind : std::uint8_t { Download, WriteAll, Compare, FindBoards };

    // ui: where the line fields are enabled and disabled; ended: a run ended (the worker may
    // have work that waited for it).
    void attach(ui::UiSink* ui, std::function<void()> ended = {});

    // Begins a run: nullopt when it began, else the kind that runs already.
    [[nodiscard]] std::optional<Kind> begin(Kind kind);
    // Ends the run of that kind; nothing when another or none runs.
    void end(Kind kind);
    [[nodiscard]] std::optional<Kind> running() const;
    [[nodiscard]] bool runs(Kind kind) const { return running() == kind; }

    // The operation's name as the operator knows it ("程序下载", "Program download").
    [[nodiscard]] static const ui::Text& name(Kind kind);
    // Another operation cannot start (or a line field cannot change) while `running` runs.
    [[nodiscard]] static ui::MessageBox busy_warning(Kind running, bool english);
    // An operation that needs the board's replies cannot go to the broadcast address 0,
    // where no board answers.
    [[nodiscard]] static ui::MessageBox broadcast_refusal(Kind kind, bool english);

    // The fields that choose where requests go, as the form names them.
    static constexpr const char* kLineFields[] = {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"};

  private:
    void enable_line_fields(bool on);

    mutable std::mutex mutex_;
    std::optional<Kind> running_;
    ui::UiSink* ui_ = nullptr;
    std::function<void()> ended_;
};

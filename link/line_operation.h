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

    // Whether the chosen port takes line settings. A port behind a serial device server
    // (tcp:HOST:PORT) does not: the server sets the line. While they do not apply, the baud
    // rate and framing fields stay disabled, whatever runs or ends, and the note beside them
    // says why; the port and address fields follow the runs alone.
    void set_line_settings_apply(bool apply);
    [[nodiscard]] bool line_settings_apply() const;

    // The fields that choose where requests go, as the form names them.
    static constexpr const char* kLineFields[] = {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"};
    // Of those, the line settings.
    static constexpr const char* kLineSettingFields[] = {"ComboBox2", "ComboBox5"};
    // The note shown beside the line settings while the gateway sets the line.
    static constexpr const char* kGatewayNote = "line_set_by_gateway";

  private:
    // Sets every line field as the run and the port allow: enabled when no run holds the
    // line, and for the line settings only where they apply.
    void update_line_fields();

    // Taken around working out and making the field updates, so that the last updates made
    // are the state in force when a run ends as the port changes. Taken before mutex_.
    std::mutex fields_mutex_;
    mutable std::mutex mutex_;
    std::optional<Kind> running_;
    bool line_settings_apply_ = true;
    ui::UiSink* ui_ = nullptr;
    std::function<void()> ended_;
};

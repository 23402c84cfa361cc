#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/dialogs.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

namespace ui {

// An in-memory form for tests of the core: it keeps each control's state, applies
// updates from any thread, records every message box and update in one ordered log and
// answers file dialogs from a script. Boxes are dismissed at once.
class MemoryForm final : public FormView, public UiSink, public Dialogs {
  public:
    struct Control {
        std::string text;
        int index = -1;
        bool checked = false;
        bool enabled = true;
        bool visible = true;
        bool marked = false;
        std::vector<std::string> items;
    };

    // Preset state, as the form designer would.
    void set_text(const std::string& control, std::string text);
    void set_index(const std::string& control, int index);
    void set_checked(const std::string& control, bool on);
    void set_items(const std::string& control, std::vector<std::string> items, int index = -1);

    // A box shown or an update made.
    using Event = std::variant<ControlUpdate, MessageBox>;

    [[nodiscard]] Control control(const std::string& name) const;
    // Boxes and updates together, in the order they were shown and made: what a test of
    // "the box comes before the frame" must read.
    [[nodiscard]] std::vector<Event> log() const;
    // The boxes, or the updates, of the log.
    [[nodiscard]] std::vector<MessageBox> boxes() const;
    [[nodiscard]] std::vector<ControlUpdate> updates() const;
    // Take the boxes, or the updates, out of the log.
    void clear_boxes();
    void clear_updates();
    // Waits until at least n boxes were shown or the deadline passes.
    bool wait_for_boxes(std::size_t n, int timeout_ms) const;

    void answer_open(std::optional<std::string> path);
    void answer_save(std::optional<std::string> path);
    // The answers to the boxes that ask (in order); with none scripted, a box that asks is
    // answered "go on".
    void answer_ask(bool go_on);
    // The file dialogs asked for, in order.
    struct FileDialog {
        bool save = false;
        std::string title;
        std::string filter;
        bool operator==(const FileDialog&) const = default;
    };
    [[nodiscard]] std::vector<FileDialog> file_dialogs() const;
    // The file names the save dialogs proposed, in order.
    [[nodiscard]] std::vector<std::string> proposed_names() const;

    // FormView
    [[nodiscard]] std::string text(std::string_view control) const override;
    [[nodiscard]] int selected_index(std::string_view control) const override;
    [[nodiscard]] bool checked(std::string_view control) const override;

    // UiSink
    void update(ControlUpdate change) override;
    void show(MessageBox box, bool wait) override;

    // Dialogs
    void message(const MessageBox& box) override;
    [[nodiscard]] bool ask(const MessageBox& box) override;
    [[nodiscard]] std::optional<std::string> open_file(const std::string& title,
                                                       const std::string& filter) override;
    [[nodiscard]] std::optional<std::string> save_file(const std::string& title,
                                                       const std::string& filter) override;
    [[nodiscard]] std::optional<std::string> save_file_as(const std::string& title,
                                                          const std::string& filter,
                                                          const std::string& proposed) override;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Control, std::less<>> controls_;
    std::vector<Event> log_;
    std::size_t box_count_ = 0;
    std::deque<std::optional<std::string>> open_answers_;
    std::deque<std::optional<std::string>> save_answers_;
    std::deque<bool> ask_answers_;
    std::vector<FileDialog> file_dialogs_;
    std::vector<std::string> proposed_;
};

}  // namespace ui

/*
 * Keeps a form's controls, an event log and scripted dialog answers in memory, all guarded by one
 * mutex. Updates change a control's state and are then appended to the log; boxes go to the same
 * log, so their relative order is kept. Waiters on the condition variable are woken by both.
 * Dialog calls take answers from the front of their queues and fall back to a default when a queue
 * is empty, so a script must be queued before the code that asks runs. The preset setters change
 * state without logging anything.
 */
#include "ui/memory_form.h"

#include <chrono>

namespace ui {

void MemoryForm::set_text(const std::string& control, std::string text) {
    std::lock_guard lock(mutex_);
    controls_[control].text = std::move(text);
}

void MemoryForm::set_index(const std::string& control, int index) {
    std::lock_guard lock(mutex_);
    controls_[control].index = index;
}

void MemoryForm::set_checked(const std::string& control, bool on) {
    std::lock_guard lock(mutex_);
    controls_[control].checked = on;
}

// The index is stored as given, with no check against the items, unlike an Index update.
void MemoryForm::set_items(const std::string& control, std::vector<std::string> items, int index) {
    std::lock_guard lock(mutex_);
    auto& c = controls_[control];
    c.items = std::move(items);
    c.index = index;
}

MemoryForm::Control MemoryForm::control(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(name);
    // The lookup does not insert, so an unknown name yields the defaults: index -1, enabled and
    // visible, with no text.
    return it == controls_.end() ? Control{} : it->second;
}

std::vector<MemoryForm::Event> MemoryForm::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<MessageBox> MemoryForm::boxes() const {
    std::lock_guard lock(mutex_);
    std::vector<MessageBox> boxes;
    for (const auto& event : log_) {
        if (const auto* box = std::get_if<MessageBox>(&event))
            boxes.push_back(*box);
    }
    return boxes;
}

std::vector<ControlUpdate> MemoryForm::updates() const {
    std::lock_guard lock(mutex_);
    std::vector<ControlUpdate> updates;
    for (const auto& event : log_) {
        if (const auto* change = std::get_if<ControlUpdate>(&event))
            updates.push_back(*change);
    }
    return updates;
}

void MemoryForm::clear_boxes() {
    std::lock_guard lock(mutex_);
    std::erase_if(log_,
                  [](const Event& event) { return std::holds_alternative<MessageBox>(event); });
    // Must drop to zero together with the boxes, since wait_for_boxes tests this counter and not
    // the log. After a clear, waiting for 1 means one new box.
    box_count_ = 0;
}

void MemoryForm::clear_updates() {
    std::lock_guard lock(mutex_);
    std::erase_if(log_,
                  [](const Event& event) { return std::holds_alternative<ControlUpdate>(event); });
}

bool MemoryForm::wait_for_boxes(std::size_t n, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so boxes already shown count, and the wake-ups that
    // updates cause do not end the wait early. Returns false if the count is still below n at the
    // deadline.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return box_count_ >= n; });
}

void MemoryForm::answer_open(std::optional<std::string> path) {
    // A queued nullopt gives the caller the same result as an empty queue, but uses up one turn,
    // so a later path can follow it.
    std::lock_guard lock(mutex_);
    open_answers_.push_back(std::move(path));
}

void MemoryForm::answer_save(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    save_answers_.push_back(std::move(path));
}

void MemoryForm::answer_ask(bool go_on) {
    std::lock_guard lock(mutex_);
    ask_answers_.push_back(go_on);
}

std::vector<MemoryForm::FileDialog> MemoryForm::file_dialogs() const {
    std::lock_guard lock(mutex_);
    return file_dialogs_;
}

std::string MemoryForm::text(std::string_view control) const {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(control);
    return it == controls_.end() ? std::string{} : it->second.text;
}

int MemoryForm::selected_index(std::string_view control) const {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(control);
    return it == controls_.end() ? -1 : it->second.index;
}

bool MemoryForm::checked(std::string_view control) const {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(control);
    return it != controls_.end() && it->second.checked;
}

void MemoryForm::update(ControlUpdate change) {
    std::lock_guard lock(mutex_);
    // Creates the control with default state if this is its first mention.
    auto& c = controls_[change.control];
    switch (change.kind) {
        case ControlUpdate::Kind::Text:
            c.text = change.text;
            break;
        case ControlUpdate::Kind::Index:
            // Like a list of the window: an index outside its items selects nothing.
            c.index = c.items.empty() ||
                              (change.value >= 0 && change.value < static_cast<int>(c.items.size()))
                          ? change.value
                          : -1;
            break;
        case ControlUpdate::Kind::Checked:
            c.checked = change.value != 0;
            break;
        case ControlUpdate::Kind::Enabled:
            c.enabled = change.value != 0;
            break;
        case ControlUpdate::Kind::Items:
            c.items = change.items;
            // New items drop the selection, so an Index update meant to survive has to come after
            // the Items update.
            c.index = -1;
            break;
        case ControlUpdate::Kind::Visible:
            c.visible = change.value != 0;
            break;
        case ControlUpdate::Kind::Marked:
            c.marked = change.value != 0;
            break;
    }
    // Moved only now, because the cases above still read from the change.
    log_.emplace_back(std::move(change));
    changed_.notify_all();
}

// Returns at once whatever the wait flag says.
void MemoryForm::show(MessageBox box, bool /*wait*/) {
    message(box);
}

void MemoryForm::message(const MessageBox& box) {
    std::lock_guard lock(mutex_);
    log_.emplace_back(box);
    ++box_count_;
    changed_.notify_all();
}

bool MemoryForm::ask(const MessageBox& box) {
    // Has to run before the lock below: message() takes the same non-recursive mutex and would
    // deadlock if called while holding it.
    message(box);
    std::lock_guard lock(mutex_);
    if (ask_answers_.empty())
        return true;
    const bool go_on = ask_answers_.front();
    ask_answers_.pop_front();
    return go_on;
}

std::optional<std::string> MemoryForm::open_file(const std::string& title,
                                                 const std::string& filter) {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is looked up, so a dialog without a scripted answer is listed
    // too.
    file_dialogs_.push_back({false, title, filter});
    if (open_answers_.empty())
        return std::nullopt;
    auto answer = std::move(open_answers_.front());
    open_answers_.pop_front();
    return answer;
}

std::optional<std::string> MemoryForm::save_file(const std::string& title,
                                                 const std::string& filter) {
    std::lock_guard lock(mutex_);
    file_dialogs_.push_back({true, title, filter});
    if (save_answers_.empty())
        return std::nullopt;
    auto answer = std::move(save_answers_.front());
    save_answers_.pop_front();
    return answer;
}

std::optional<std::string> MemoryForm::save_file_as(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& proposed) {
    {
        // The inner scope releases the mutex before save_file() locks it again. Plain save_file()
        // calls add no proposed name, so the two lists can differ in length.
        std::lock_guard lock(mutex_);
        proposed_.push_back(proposed);
    }
    return save_file(title, filter);
}

std::vector<std::string> MemoryForm::proposed_names() const {
    std::lock_guard lock(mutex_);
    return proposed_;
}

}  // namespace ui

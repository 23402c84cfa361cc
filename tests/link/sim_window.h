#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/qt/main_window.h"
#include "serial/sysfs_port_enumerator.h"
#include "serial/system_serial.h"
#include "tests/support/qt_text.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "ui/memory_form.h"

// Requests as servocfg shows them in Edit1 (slave 1), CRC included.
inline const QString kReadLiveStatus = "01 03 00 10 00 16 C5 C1 ";
inline const QString kReadDeviceInfo = "01 03 00 00 00 05 85 C9 ";
inline const QString kWriteNormalStop = "01 06 00 30 00 00 89 C5 ";

// The boxes servocfg showed, each with the moment it came up and what Edit2 showed then.
// Boxes are recorded by a MemoryForm and dismissed at once.
class StampedDialogs final : public ui::Dialogs {
  public:
    struct Shown {
        ui::MessageBox box;
        std::chrono::steady_clock::time_point at;
        QString edit2;  // the reply field when the box came up
    };

    void watch_edit2(const QLineEdit* edit2) { edit2_ = edit2; }
    // Called as each box comes up, before it is dismissed.
    void on_box(std::function<void(const ui::MessageBox&)> hook) { on_box_ = std::move(hook); }
    // The next open dialog is answered with path (nullopt: cancelled).
    void answer_open(std::optional<std::string> path) { memory_.answer_open(std::move(path)); }
    void answer_save(std::optional<std::string> path) { memory_.answer_save(std::move(path)); }
    [[nodiscard]] const std::vector<Shown>& shown() const { return shown_; }
    [[nodiscard]] std::size_t count() const { return shown_.size(); }
    void clear() { shown_.clear(); }

    void message(const ui::MessageBox& box) override;
    // A box that asks is recorded as shown and answered from answer_ask (go on when none).
    [[nodiscard]] bool ask(const ui::MessageBox& box) override {
        message(box);
        if (answers_.empty())
            return true;
        const bool go_on = answers_.front();
        answers_.erase(answers_.begin());
        return go_on;
    }
    void answer_ask(bool go_on) { answers_.push_back(go_on); }
    [[nodiscard]] std::optional<std::string> open_file(const std::string& title,
                                                       const std::string& filter) override {
        return memory_.open_file(title, filter);
    }
    [[nodiscard]] std::optional<std::string> save_file(const std::string& title,
                                                       const std::string& filter) override {
        return memory_.save_file(title, filter);
    }
    [[nodiscard]] std::optional<std::string> save_file_as(const std::string& title,
                                                          const std::string& filter,
                                                          const std::string& proposed) override {
        return memory_.save_file_as(title, filter, proposed);
    }
    [[nodiscard]] std::vector<std::string> proposed_names() const {
        return memory_.proposed_names();
    }

  private:
    ui::MemoryForm memory_;
    const QLineEdit* edit2_ = nullptr;
    std::function<void(const ui::MessageBox&)> on_box_;
    std::vector<Shown> shown_;
    std::vector<bool> answers_;
};

// Ends the test program when a step does not finish in time, so a hang fails the test with
// a message instead of running into the test driver's time-out.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds limit, std::string what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // A child process to kill before ending: left running it would keep the test's output
    // open, and the test driver would wait for it.
    void also_kill(int pid);

  private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::vector<int> children_;
    std::thread thread_;
};

// servocfg's main window on the real serial layer and port enumeration, beside a servosim
// child process. The enumerator looks in this process's XDG_RUNTIME_DIR, so it is pointed at
// the simulator's folder for the rig's life.
class SimWindow {
  public:
    // With dialogs null the rig records boxes in its own StampedDialogs.
    explicit SimWindow(std::vector<std::string> sim_args = {}, ui::Dialogs* dialogs = nullptr);
    ~SimWindow();
    SimWindow(const SimWindow&) = delete;
    SimWindow& operator=(const SimWindow&) = delete;

    // The simulator serves and the window is on screen.
    [[nodiscard]] bool ready() const { return ready_; }

    [[nodiscard]] SimProcess& sim() { return *sim_; }
    [[nodiscard]] AppContext& context() { return context_; }
    [[nodiscard]] app::MainWindow& window() { return *window_; }
    [[nodiscard]] StampedDialogs& boxes() { return boxes_; }

    template <typename T>
    [[nodiscard]] T* child(const char* name) const {
        return window_->findChild<T*>(QString::fromUtf8(name));
    }
    [[nodiscard]] QString text(const char* label_or_edit) const;

    // A left click on a button or check box, as the operator makes it.
    void click(const char* name);
    // Selects everything in the field and types text over it (empty text: deletes it).
    void type_into(const char* edit, const QString& text);
    // Shows the page of PageControl1 with that index by clicking its tab.
    void show_page(int index);
    // Clicks an item of a radio group.
    void pick_radio(const char* group, int index);

    // Opens the port list and clicks the entry of the named port. False when the list has
    // no such entry.
    [[nodiscard]] bool pick_port(const std::string& name);
    // The entries the port list showed when last opened.
    [[nodiscard]] QStringList port_entries() const;
    // Unticks "自动更新参数" so opening the port sends nothing by itself, picks the
    // simulator's port and presses "打开串口".
    [[nodiscard]] bool open_simulator_port();
    // Points the port enumeration (and name resolution) at another simulator's folder: each
    // simulator publishes its port in a folder of its own.
    void use_ports_of(const SimProcess& other);

    // Clicks the button until a request goes out, the frame sent showing in Edit1 (the
    // worker's automatic read may hold the link at the moment of a click, and then the
    // click does nothing, as for the operator). frame may be the request's first bytes only.
    // False when it did not go out in time.
    [[nodiscard]] bool press_until_sent(const char* button, const QString& frame,
                                        int timeout_ms = 5000);

  private:
    TempDir settings_dir_;
    std::unique_ptr<SimProcess> sim_;
    std::string saved_runtime_dir_;
    bool had_runtime_dir_ = false;
    serial::SystemSerial serial_;  // device ports and tcp:HOST:PORT, as the program has it
    serial::SysfsPortEnumerator ports_;
    AppContext context_{serial_, ports_};
    StampedDialogs boxes_;
    std::unique_ptr<app::MainWindow> window_;
    bool ready_ = false;
};

// Seconds from a point in time to now.
[[nodiscard]] double seconds_since(std::chrono::steady_clock::time_point start);
// Seconds between two points in time.
[[nodiscard]] double seconds_between(std::chrono::steady_clock::time_point from,
                                     std::chrono::steady_clock::time_point to);

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/tmainform.h"
#include "serial/termios_serial.h"
#include "ui/memory_form.h"

// servocfg's window core (Tmainform with its worker thread) over the real serial layer and an
// in-memory form, driven the way the window drives it: the calling thread plays the UI
// thread, running Timer1 exactly as the window schedules it (a 10 ms grid from the start,
// asleep while nothing ages) and clicking as an operator who clicks again the moment a
// click is taken. It waits on a condition variable for what the core shows, never polls.
class WindowCore {
  public:
    using Clock = std::chrono::steady_clock;

    // baud_index: 0 = 9600 .. 4 = 115200; framing_index: 0 = none, 1 = even.
    WindowCore(const std::string& port, int baud_index, int framing_index,
               const std::string& settings_folder);
    ~WindowCore();
    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    [[nodiscard]] bool ready() const;
    [[nodiscard]] Tmainform& core() { return *core_; }
    [[nodiscard]] ui::MemoryForm& form() { return form_; }

    // Clicks until the link takes the request (again at every tick while it is busy), then
    // waits until its reply has been shown. False when nothing came within 3 s or a box came.
    bool exchange(const std::function<void()>& click);
    // Clicks and waits for the next box; its text, or nothing after `limit`.
    std::optional<std::string> until_box(const std::function<void()>& click,
                                         std::chrono::milliseconds limit);
    // Runs Timer1 until the link is free again.
    void settle();
    // Runs Timer1 as the window does until `done` holds (asked after every wake-up); false
    // when `limit` passed first. Whatever makes it hold from another thread calls notify().
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void notify();

  private:
    // A sink that hands everything to the form and wakes the UI thread for replies shown
    // (Edit2), boxes and requests sent.
    class Sink;

    // Sleeps until something was shown or sent, or Timer1's next tick falls due, and runs
    // Timer1 then.
    void wait_once();
    void run_due_ticks();
    void reschedule();

    serial::TermiosSerial serial_;
    AppContext context_{serial_};
    ui::MemoryForm form_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<Tmainform> core_;

    std::mutex mutex_;
    std::condition_variable cv_;
    bool event_ = false;
    int shown_ = 0;  // replies shown (Edit2)
    int boxes_ = 0;
    int sent_ = 0;  // requests sent (ageing started)
    std::optional<std::string> last_box_;

    // Timer1 as the window runs it.
    Clock::time_point timer_start_ = Clock::now();
    std::int64_t ticks_done_ = 0;
    bool burst_pending_ = false;
    std::optional<Clock::time_point> next_tick_;
};

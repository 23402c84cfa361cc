/*
 * Drives the form's core without a window: the calling thread clicks, sleeps on a condition
 * variable and runs the timer ticks, while the sink records what the core shows or sends. The
 * sink's counters, the last box and event_ are shared under one mutex; the tick state belongs to
 * the calling thread alone. Each waiting method compares counters with values taken before its
 * click and goes round wait_once(), which runs due ticks and then arms the next through
 * reschedule().
 */
#include "bench/window_core.h"

#include <fstream>

namespace {

constexpr auto kTick = std::chrono::milliseconds(10);
// At 10 ms a tick, one pass makes up for 60 s at most.
constexpr std::int64_t kMaxCatchUp = 6000;

}  // namespace

// Passes each change to the form first and counts it afterwards, so a waiter that sees a counter
// move finds the form already updated.
class WindowCore::Sink final : public ui::UiSink {
  public:
    explicit Sink(WindowCore& owner) : owner_(owner) {}
    void update(ui::ControlUpdate change) override {
        // Decided before the move below, which may empty the control's name.
        const bool reply = change.control == "Edit2";
        owner_.form_.update(std::move(change));
        if (reply)
            note([this] { ++owner_.shown_; });
    }
    void update_all(std::vector<ui::ControlUpdate> changes) override {
        bool reply = false;
        for (const auto& c : changes)
            reply = reply || c.control == "Edit2";
        owner_.form_.update_all(std::move(changes));
        if (reply)
            note([this] { ++owner_.shown_; });
    }
    void show(ui::MessageBox box, bool wait) override {
        std::string text = box.text;
        owner_.form_.show(std::move(box), wait);
        note([&] {
            ++owner_.boxes_;
            owner_.last_box_ = text;
        });
    }
    void sent() {
        note([this] { ++owner_.sent_; });
    }

  private:
    // event_ stays set until a wait consumes it, so a change that arrives while nobody is waiting
    // makes the next wait return at once.
    template <typename F>
    void note(F&& change) {
        {
            std::lock_guard guard(owner_.mutex_);
            change();
            owner_.event_ = true;
        }
        owner_.cv_.notify_one();
    }
    WindowCore& owner_;
};

// The inner block closes the settings file before the core is built, and the form's controls are
// filled before FormShow(). The port name has to be in the context before the click that opens it.
// The last call arms the first tick, if one is needed.
WindowCore::WindowCore(const std::string& port, int baud_index, int framing_index,
                       const std::string& settings_folder)
    : sink_(std::make_unique<Sink>(*this)) {
    {
        // The window restores the line settings from its settings file.
        std::ofstream ini(settings_folder + "/paraset.ini");
        ini << "[USART_PARA]\nbaudrate=" << baud_index << "\ncheck=" << framing_index
            << "\n[SYSTERM]\nenglish=0\n";
    }
    form_.set_items("ComboBox2", {"9600", "19200", "38400", "57600", "115200"}, baud_index);
    form_.set_items("ComboBox5", {"none", "even", "odd", "none2"}, framing_index);
    form_.set_checked("CheckBox4", false);  // opening the port reads nothing by itself
    core_ = std::make_unique<Tmainform>(context_, form_, *sink_, form_, settings_folder);
    core_->set_ageing_started([this] { sink_->sent(); });
    core_->FormShow();
    context_.usart.port = port;
    core_->port_settings().Button5Click();
    reschedule();
}

// Ends the core here because mutex_ and cv_ are declared after it and would be destroyed first,
// while the sink still needs them for whatever the core reports until it is gone.
WindowCore::~WindowCore() {
    if (core_) {
        core_->exit();
        core_.reset();
    }
}

bool WindowCore::ready() const {
    return context_.communication.port_open();
}

void WindowCore::run_due_ticks() {
    using namespace std::chrono;
    const auto now = Clock::now();
    // With 57 ms gone and 3 ticks done, 5 - 3 = 2 are due.
    std::int64_t due =
        duration_cast<milliseconds>(now - timer_start_).count() / kTick.count() - ticks_done_;
    due = std::min(due, kMaxCatchUp);
    burst_pending_ = false;
    for (std::int64_t i = 0; i < due; ++i) {
        ++ticks_done_;
        // A tick that returns true ends the pass. If that is the second of 5 due, 3 remain and
        // burst_pending_ keeps them for a later pass; if it is the last one due, nothing is
        // pending.
        if (core_->Timer1Timer(timer_start_ + ticks_done_ * kTick)) {
            burst_pending_ = i + 1 < due;
            break;
        }
    }
}

// Works from next_tick_ and burst_pending_ as they stand, so run_due_ticks() must come before it
// when a tick has fired.
void WindowCore::reschedule() {
    using namespace std::chrono;
    const auto now = Clock::now();
    if (!next_tick_ && !burst_pending_) {
        // Waking from sleep: the ticks slept through aged nothing.
        const std::int64_t elapsed =
            duration_cast<milliseconds>(now - timer_start_).count() / kTick.count();
        // The maximum keeps the tick count from ever going back.
        ticks_done_ = std::max(ticks_done_, elapsed);
        core_->catch_up(timer_start_ + ticks_done_ * kTick);
    }
    const auto due = core_->next_due();
    if (!due && !burst_pending_) {
        next_tick_.reset();
        return;
    }
    if (burst_pending_) {
        // The rest of a burst waits a full tick from now, whatever the grid says.
        next_tick_ = now + kTick;
        return;
    }
    // The window's timer counts whole milliseconds, rounded up.
    const auto at = timer_start_ + (ticks_done_ + *due) * kTick;
    next_tick_ = now + ceil<milliseconds>(std::max(Clock::duration::zero(), at - now));
}

void WindowCore::wait_once() {
    {
        std::unique_lock guard(mutex_);
        if (next_tick_)
            cv_.wait_until(guard, *next_tick_, [this] { return event_; });
        else
            cv_.wait(guard, [this] { return event_; });
        // Cleared under the lock before the ticks run, so an event raised during them is kept for
        // the next wait.
        event_ = false;
    }
    // Checked after an event too, so a stream of events cannot hold back a tick that is due.
    if (next_tick_ && Clock::now() >= *next_tick_) {
        next_tick_.reset();  // a single-shot timer that fired is no longer active
        run_due_ticks();
    }
    reschedule();
}

bool WindowCore::exchange(const std::function<void()>& click) {
    int shown_before = 0;
    int boxes_before = 0;
    const auto give_up = Clock::now() + std::chrono::seconds(3);
    for (;;) {
        int sent_before = 0;
        {
            std::lock_guard guard(mutex_);
            // Taken anew before each click, so a reply or box from an earlier attempt is not
            // mistaken for this one's.
            sent_before = sent_;
            shown_before = shown_;
            boxes_before = boxes_;
        }
        click();
        {
            std::lock_guard guard(mutex_);
            if (sent_ != sent_before)
                break;
        }
        // Refused with nothing ageing: the click sends nothing at all.
        if (Clock::now() > give_up || (!next_tick_ && context_.communication.idle()))
            return false;
        // Busy: the operator clicks again after the next tick or reply, which may free it.
        wait_once();
    }
    // The request just sent may have started ageing while the timer slept.
    reschedule();
    for (;;) {
        {
            std::lock_guard guard(mutex_);
            // A write's confirmation comes before its acknowledgement is shown; any other
            // box is a failure.
            if (boxes_ != boxes_before && last_box_ != "设置成功！")
                return false;
            if (shown_ != shown_before)
                return true;
        }
        if (Clock::now() > give_up)
            return false;
        wait_once();
    }
}

std::optional<std::string> WindowCore::until_box(const std::function<void()>& click,
                                                 std::chrono::milliseconds limit) {
    int before = 0;
    {
        std::lock_guard guard(mutex_);
        before = boxes_;
    }
    // The count is taken before the click, so a box shown during the click itself is found on the
    // first check.
    click();
    reschedule();
    const auto give_up = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard guard(mutex_);
            if (boxes_ != before)
                return last_box_;
        }
        if (Clock::now() > give_up)
            return std::nullopt;
        wait_once();
    }
}

// Ends when the link is idle or after 3 s, whichever comes first.
void WindowCore::settle() {
    const auto give_up = Clock::now() + std::chrono::seconds(3);
    while (!context_.communication.idle() && Clock::now() < give_up)
        wait_once();
}

bool WindowCore::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    reschedule();
    const auto give_up = Clock::now() + limit;
    // The condition is asked before the limit, so one that holds late still counts as success. It
    // runs without the mutex held, so it may lock for itself what other threads change.
    while (!done()) {
        if (Clock::now() > give_up)
            return false;
        wait_once();
    }
    return true;
}

// Wakes the waiter without touching a counter, so only a run_until() condition can be met by it.
void WindowCore::notify() {
    {
        std::lock_guard guard(mutex_);
        event_ = true;
    }
    cv_.notify_one();
}

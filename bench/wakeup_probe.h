#pragma once

#include <sys/types.h>
#include <QObject>
#include <map>
#include <string>

// Counts how often this process wakes over a span, and what woke its UI thread.
//
// A wake-up is counted as a voluntary context switch: a thread that woke, did its work and
// went to sleep again. Involuntary switches are preemptions of a thread that was already
// running, so they follow the machine's other load rather than our wake-ups; they are kept
// apart. The process total comes from getrusage(RUSAGE_SELF), which covers every thread,
// ended ones included; the split by thread from /proc/self/task, which knows live threads
// only. On the UI thread, an application event filter sees the events that can end its
// sleep: timer events, calls queued from other threads and socket notifications.
class WakeupProbe final : public QObject {
  public:
    struct Switches {
        long voluntary = 0;
        long involuntary = 0;
    };
    struct Span {
        Switches process;
        std::map<pid_t, std::pair<std::string, Switches>> threads;  // tid -> name, delta
        std::map<std::string, int> ui_events;                       // "kind: receiver" -> count
    };

    WakeupProbe();
    ~WakeupProbe() override;
    WakeupProbe(const WakeupProbe&) = delete;
    WakeupProbe& operator=(const WakeupProbe&) = delete;

    void begin();
    [[nodiscard]] Span end();

    // "QWidgetLineControl < QLineEdit < PortComboBox 'ComboBox1'": the class chain up to the
    // first ancestor with a name.
    [[nodiscard]] static std::string describe(const QObject* object);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    [[nodiscard]] static Switches process_switches();
    [[nodiscard]] static std::map<pid_t, std::pair<std::string, Switches>> thread_switches();

    bool counting_ = false;
    Switches process_at_begin_;
    std::map<pid_t, std::pair<std::string, Switches>> threads_at_begin_;
    std::map<std::string, int> ui_events_;
};

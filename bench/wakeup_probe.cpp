/*
 * Brackets a span between begin() and end(): each takes a snapshot of the kernel's context-switch
 * counters, and end() hands back the differences. In between, a filter on the application object
 * tallies events by kind and receiver. The application object must exist before the probe is built
 * and outlive it, since both constructor and destructor go through it.
 */
#include "bench/wakeup_probe.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <filesystem>
#include <fstream>
#include <sstream>

WakeupProbe::WakeupProbe() {
    QCoreApplication::instance()->installEventFilter(this);
}

WakeupProbe::~WakeupProbe() {
    QCoreApplication::instance()->removeEventFilter(this);
}

// The /proc walk comes before the process total and end() reads them the other way round, so
// switches caused by the two walks stay out of the process delta.
void WakeupProbe::begin() {
    ui_events_.clear();
    threads_at_begin_ = thread_switches();
    process_at_begin_ = process_switches();
    counting_ = true;
}

WakeupProbe::Span WakeupProbe::end() {
    const Switches process = process_switches();
    counting_ = false;
    Span span;
    span.process = {process.voluntary - process_at_begin_.voluntary,
                    process.involuntary - process_at_begin_.involuntary};
    // Threads that ended within the span are absent here, so the split can add up to less than the
    // process total.
    for (auto& [tid, entry] : thread_switches()) {
        Switches before;  // a thread started during the span counts from zero
        if (auto it = threads_at_begin_.find(tid); it != threads_at_begin_.end())
            before = it->second.second;
        span.threads[tid] = {entry.first,
                             {entry.second.voluntary - before.voluntary,
                              entry.second.involuntary - before.involuntary}};
    }
    span.ui_events = ui_events_;
    return span;
}

// Counts an event before its receiver gets it, then defers to QObject's filter, which returns
// false, so delivery goes on unchanged.
bool WakeupProbe::eventFilter(QObject* watched, QEvent* event) {
    if (counting_) {
        const char* kind = nullptr;
        switch (event->type()) {
            case QEvent::Timer:
                kind = "timer";
                break;
            case QEvent::MetaCall:
                kind = "queued call";
                break;
            case QEvent::SockAct:
            case QEvent::SockClose:
                kind = "socket";
                break;
            default:
                break;
        }
        // A timer event for an unnamed QTimer without a parent counts under "timer: QTimer".
        if (kind != nullptr)
            ++ui_events_[std::string(kind) + ": " + describe(watched)];
    }
    return QObject::eventFilter(watched, event);
}

std::string WakeupProbe::describe(const QObject* object) {
    std::string text;
    // At most five classes are listed; a null object gives an empty text.
    for (int depth = 0; object != nullptr && depth < 5; ++depth, object = object->parent()) {
        if (!text.empty())
            text += " < ";
        text += object->metaObject()->className();
        if (!object->objectName().isEmpty()) {
            text += " '" + object->objectName().toStdString() + "'";
            break;
        }
    }
    return text;
}

WakeupProbe::Switches WakeupProbe::process_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

std::map<pid_t, std::pair<std::string, WakeupProbe::Switches>> WakeupProbe::thread_switches() {
    std::map<pid_t, std::pair<std::string, Switches>> threads;
    std::error_code ec;
    // With the error code passed, a folder that cannot be opened gives an empty map instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        Switches s;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            long value = 0;
            // "voluntary_ctxt_switches: 150" gives the key with its colon and 150. A line whose
            // second field is no number leaves value at 0, and its key matches neither name below.
            fields >> key >> value;
            if (key == "voluntary_ctxt_switches:")
                s.voluntary = value;
            else if (key == "nonvoluntary_ctxt_switches:")
                s.involuntary = value;
        }
        threads[tid] = {name, s};
    }
    return threads;
}

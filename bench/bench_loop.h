#pragma once

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// What the window benchmarks share: the process's CPU time, and running the event loop for a
// while or until something is done.

// User + system CPU of the whole process (every thread), in seconds.
inline double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for ms. Its timer is the only one of a bench that runs inside a measured
// span: named, so that the wake-up it causes is recognised in a tally of wake-ups.
inline void run_for(int ms) {
    QEventLoop loop;
    QTimer end;
    end.setObjectName(QStringLiteral("bench: end of span"));
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(ms);
    loop.exec();
}

// Outside measured spans only: it polls.
inline bool run_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeout_ms)
        run_for(5);
    return done();
}

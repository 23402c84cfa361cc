#include "app/qt/close_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

namespace app {
namespace {

int g_signal_pipe = -1;

// Only async-signal-safe work here: one byte into the pipe.
void on_signal(int) {
    const char byte = 1;
    if (g_signal_pipe >= 0)
        (void)!::write(g_signal_pipe, &byte, 1);
}

}  // namespace

CloseOnSignal::CloseOnSignal(QWidget& window) {
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signal_pipe = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, &window, [this, &window] {
        char buffer[16];
        while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
        }
        received_ = true;
        window.close();
        // A box on screen (a worker's time-out warning) is a window of its own with its own
        // event loop, and it blocks the main window: without quitting, the program would go
        // on until someone dismissed it.
        QCoreApplication::quit();
        // Before the application's loop runs (a box at start-up), quit() does nothing: the box
        // is answered as by Escape (a question's answer is the one that changes nothing),
        // and main() does not start the application's loop.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QDialog*>(top);
                box != nullptr && box->isVisible() && box->isModal())
                box->reject();
        }
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal() {
    if (pipe_[0] < 0)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    g_signal_pipe = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace app

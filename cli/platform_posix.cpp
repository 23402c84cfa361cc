#include <signal.h>
#include <unistd.h>

#include <thread>

#include "cli/platform.h"
#include "serial/sysfs_port_enumerator.h"
#include "serial/system_serial.h"
#include "serial/virtual_ports.h"

namespace cli {

struct Platform::State {
    serial::SystemSerial serial;
    serial::SysfsPortEnumerator ports;
    StopRequest* stop = nullptr;
    std::jthread signal_watch;
};

Platform::Platform() : state_(std::make_unique<State>()) {
    ::signal(SIGPIPE, SIG_IGN);
}

Platform::~Platform() {
    if (state_->signal_watch.joinable()) {
        // The watcher still waits (for a first or a second signal): end it with the signal it
        // ends on.
        ::kill(::getpid(), SIGUSR1);
        state_->signal_watch.join();
    }
}

serial::SerialApi& Platform::serial() {
    return state_->serial;
}

const serial::PortEnumerator& Platform::ports() const {
    return state_->ports;
}

bool Platform::out_is_terminal() const {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool Platform::err_is_terminal() const {
    return ::isatty(STDERR_FILENO) == 1;
}

WriteLockNotes Platform::write_lock_notes() const {
    const std::filesystem::path folder = serial::virtual_ports_dir().parent_path() / "write-locks";
    std::string error;
    if (!serial::make_private_dir(folder, error))
        return {};
    return WriteLockNotes(folder);
}

void Platform::stop_on_signals(StopRequest& stop) {
    // Blocked before any other thread starts, so that only the watcher receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    state_->stop = &stop;
    state_->signal_watch = std::jthread([signals, &stop] {
        int number = 0;
        sigwait(&signals, &number);
        if (number == SIGUSR1)
            return;
        stop.request();
        // The request in flight ends and the command stops before the next; a second signal
        // does not wait for that.
        sigwait(&signals, &number);
        if (number == SIGUSR1)
            return;
        static const char kNow[] = "servocfg-cli: stopped at once\n";
        (void)!::write(STDERR_FILENO, kNow, sizeof kNow - 1);
        ::_exit(kExitInterrupted);
    });
}

}  // namespace cli

// servocfg-cli: the servo board from a terminal and from scripts. See usage_text().
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/sysfs_port_enumerator.h"
#include "serial/termios_serial.h"
#include "servocfg_version.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParsedArguments parsed = cli::parse_arguments(args);
    if (!parsed.options) {
        std::cerr << "servocfg-cli: " << parsed.error << "\n" << cli::usage_text();
        return cli::kUsage;
    }
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::cout << cli::usage_text();
        return cli::kDone;
    }
    if (options.version) {
        std::cout << "servocfg-cli " SERVOCFG_VERSION "\n";
        return cli::kDone;
    }
    ::signal(SIGPIPE, SIG_IGN);

    cli::StopRequest stop;
    std::jthread signal_watch;
    if (options.watch) {
        // A watch ends between two samples on Ctrl-C or SIGTERM, with the port closed
        // cleanly; every other command ends at once, as any program does.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        signal_watch = std::jthread([signals, &stop] {
            int number = 0;
            sigwait(&signals, &number);
            stop.request();
        });
    }

    serial::TermiosSerial serial;
    const cli::SysfsPortEnumerator ports;
    cli::Io io{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
    const int code = cli::run_command(options, serial, ports, io, stop);
    if (signal_watch.joinable()) {
        // The watcher may still wait: wake it with the signal it stops on.
        if (!stop.requested())
            ::kill(::getpid(), SIGUSR1);
        signal_watch.join();
    }
    std::cout << std::flush;
    return code;
}

// servosim: the servo board simulated as a Modbus RTU slave on a pseudo-terminal or a serial
// device, and over TCP when asked. See --help.
#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "serial/virtual_ports.h"
#include "servocfg_version.h"
#include "sim/board_model.h"
#include "sim/fault_injector.h"
#include "sim/line_port.h"
#include "sim/port_link.h"
#include "sim/sim_options.h"
#include "sim/sim_server.h"
#include "sim/state_file.h"
#include "sim/tcp_listener.h"
#include "sim/unique_fd.h"

namespace {

// Distinct exit codes let a calling script tell a bad command line (2) from a failure at run time
// (1).
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message) {
    std::fprintf(stderr, "servosim: %s\n", message.c_str());
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sim::ParsedOptions parsed = sim::parse_options(args);
    if (!parsed.options) {
        std::fprintf(stderr, "servosim: %s\n", parsed.error.c_str());
        return kExitUsage;
    }
    // A copy, because the seed may still be filled in below.
    sim::SimOptions options = *parsed.options;
    if (options.help) {
        std::cout << sim::usage_text() << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << "servosim " SERVOCFG_VERSION "\n" << std::flush;
        return 0;
    }

    // Signals arrive through a descriptor in the main loop, so no work runs in a handler and
    // the link is removed on SIGINT and SIGTERM like on any other exit.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    // Must come before signalfd(): a signal that is not blocked takes its default action and ends
    // the process, skipping the link removal and the state save at the end.
    if (sigprocmask(SIG_BLOCK, &stop_signals, nullptr) != 0) {
        return fail("cannot block signals");
    }
    sim::UniqueFd signals(::signalfd(-1, &stop_signals, SFD_CLOEXEC));
    if (!signals.valid()) {
        return fail("cannot create a signal descriptor");
    }
    ::signal(SIGPIPE, SIG_IGN);

    if (!options.seed_given) {
        // Without a given seed each run differs. The seed is printed below when a fault or delay
        // is set, so that such a run can be repeated by passing it back.
        options.faults.seed = std::random_device{}();
    }
    if (options.faults.any()) {
        std::fprintf(stderr, "servosim: fault injection seed %u\n", options.faults.seed);
    }

    // The order from here on decides who wins: the state file is loaded first, then the command
    // line's address, fault code and id are put over it.
    sim::BoardModel model(options.address, options.faults.seed);
    model.follow_address_writes(options.follow_address);
    std::optional<sim::StateFile> state;
    if (!options.state_file.empty()) {
        state.emplace(options.state_file);
        if (state->load(model) == sim::StateFile::Load::failed) {
            return fail(state->error());
        }
        // The address on the command line is the one the board answers to.
        model.set_register(113, options.address);
    }
    if (options.fault_code) {
        model.force_fault_code(options.fault_code);
    }
    if (options.id) {
        model.set_register(0, *options.id);
    }
    std::optional<sim::BoardModel> second;
    if (options.also_address) {
        // The next seed, so that the second board does not start from the same one as the first.
        // It gets no state file: its registers are not loaded here, nor saved at the end.
        second.emplace(*options.also_address, options.faults.seed + 1);
        second->follow_address_writes(options.follow_address);
        if (options.also_id) {
            second->set_register(0, *options.also_id);
        }
    }
    if (options.weak_chunk) {
        // Chunks are 128 bytes counted from the start of program memory: chunk 3 gives 0x0803C000
        // + 384 = 0x0803C180.
        const std::uint32_t chunk = sim::kProgramBase + 128u * *options.weak_chunk;
        model.weaken_flash_at(chunk);
        if (second) {
            second->weaken_flash_at(chunk);
        }
    }

    std::string error;
    const auto port = options.device.empty()
                          ? sim::LinePort::open_pty(error)
                          : sim::LinePort::open_device(options.device, options.baud, options.parity,
                                                       options.stop_bits, error);
    if (!port) {
        return fail(error);
    }
    sim::PortLink link;
    // Only a pseudo-terminal gets a link, since its path can change from run to run; a device
    // already has a path that clients know.
    if (options.device.empty() &&
        !link.publish(serial::virtual_ports_dir(), options.name, port->path(), error)) {
        return fail(error);
    }

    std::optional<sim::TcpListener> listener;
    if (!options.tcp.empty()) {
        listener = sim::TcpListener::open(options.tcp, options.tcp_any, error);
        if (!listener) {
            return fail(error);
        }
    }

    sim::FaultInjector faults(options.faults);
    // Declared after the port, boards, listener and fault injector it is given, so it is destroyed
    // before them. Keep that order when adding to this function.
    sim::SimServer server(port->fd(), model, faults, options.baud, sim::bits_per_character(options),
                          options.wire, options.verbose);
    if (second) {
        server.add_board(*second);
    }
    if (listener) {
        server.add_listener(*listener);
        std::cout << "TCP " << listener->port_name() << '\n';
        std::fprintf(stderr, "servosim: serving %s too, one client at a time\n",
                     listener->port_name().c_str());
    }
    // Printed only once the port, the link and the listener are all in place, so a program that
    // waits for this line can connect at once. std::endl flushes it, and the TCP line before it,
    // even into a pipe.
    std::cout << "READY " << port->path() << std::endl;
    if (options.verbose) {
        std::fprintf(stderr, "servosim: slave %u on %s%s%s\n", options.address,
                     port->path().c_str(), options.device.empty() ? " as " : "",
                     options.device.empty() ? link.link().c_str() : "");
    }

    int status = server.run(signals.get());
    // Removed before the save, so the link is gone even when saving fails.
    link.remove();
    if (state && !state->save(model)) {
        // A failed save replaces the server's status, so the caller learns that the state was lost
        // even after an otherwise normal run.
        status = fail(state->error());
    }
    return status;
}

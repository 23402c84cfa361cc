// A search of the whole line (addresses 1..247) at 115200 baud, 8N1, where no board answers:
// servosim on a simulated wire (--wire) serves a board at address 255 only. Each search is
// timed against the sum of its plan's waits (every probe's time-out and the quiet after it),
// which no search of a silent line can beat:
//   servocfg-cli   the program's scan (spawn to exit), with the time-out of the plan;
//   (in-process)   the same command line through the client's library in this process;
//   window core    the window's "Find boards" search on Tmainform with its worker, Timer1 run
//                  as the window runs it.
// Target: each at most 1.1 x the plan's waits.
//
// usage: scan_bench [runs] [last address]   (default 1 run of 1..247)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/scan_plan.h"
#include "bench/spawn.h"
#include "bench/window_core.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "serial/port_enumerator.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaudIndex = 4;  // 115200
constexpr const char* kBaud = "115200";

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::vector<std::string> scan_args(const std::string& port, int last) {
    return {"-p", port, "-b", kBaud, "scan", "--from", "1", "--to", std::to_string(last)};
}

// The program from spawn to exit, in seconds; a scan that finds nobody exits 2 (no reply).
std::optional<double> run_program(const std::vector<std::string>& args) {
    const auto run = spawn_and_wait(args);
    if (!run) {
        std::fprintf(stderr, "scan_bench: cannot start %s\n", args[0].c_str());
        return std::nullopt;
    }
    if (run->exit_code != cli::kNoReply) {
        std::fprintf(stderr,
                     "scan_bench: servocfg-cli scan did not end with 'no board answered'\n");
        return std::nullopt;
    }
    return run->ms / 1000.0;
}

std::optional<double> run_in_process(const std::vector<std::string>& args) {
    const auto parsed = cli::parse_arguments(args);
    if (!parsed.options) {
        std::fprintf(stderr, "scan_bench: %s\n", parsed.error.c_str());
        return std::nullopt;
    }
    serial::TermiosSerial serial;
    const serial::NoPorts ports;
    std::ostringstream out;
    std::ostringstream err;
    cli::Io io{out, err};
    cli::StopRequest stop;
    static const TempDir notes_dir;
    const cli::WriteLockNotes notes(notes_dir.path());
    const auto t0 = Clock::now();
    const int code = cli::run_command(*parsed.options, serial, ports, io, stop, notes);
    const double took = seconds_since(t0);
    if (code != cli::kNoReply) {
        std::fprintf(stderr, "scan_bench: in-process scan ended with %d: %s", code,
                     err.str().c_str());
        return std::nullopt;
    }
    return took;
}

// The window's search, told from the worker.
class Listener final : public app::ScanListener {
  public:
    explicit Listener(WindowCore& window) : window_(window) {}
    void scan_progress(std::size_t, std::size_t) override {}
    void board_found(const app::FoundBoard&) override { ++found_; }
    void scan_ended(app::ScanEnd how) override {
        finished_ = how == app::ScanEnd::Finished;
        ended_ = true;
        window_.notify();
    }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] bool finished() const { return finished_; }
    [[nodiscard]] int found() const { return found_; }

  private:
    WindowCore& window_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> found_{0};
};

std::optional<double> run_window(WindowCore& window, const app::ScanPlan& plan) {
    window.settle();
    Listener listener(window);
    const auto t0 = Clock::now();
    if (!window.core().start_board_scan(plan, &listener)) {
        std::fprintf(stderr, "scan_bench: the window core's search did not start\n");
        return std::nullopt;
    }
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        2 * plan.silent_time() + std::chrono::seconds(10));
    if (!window.run_until([&] { return listener.ended(); }, limit)) {
        window.core().stop_board_scan();
        (void)window.run_until([&] { return listener.ended(); }, std::chrono::seconds(5));
        std::fprintf(stderr, "scan_bench: the window core's search did not end in time\n");
        return std::nullopt;
    }
    const double took = seconds_since(t0);
    if (!listener.finished() || listener.found() != 0) {
        std::fprintf(stderr, "scan_bench: the window core's search ended early or found a board\n");
        return std::nullopt;
    }
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int last = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, app::ScanPlan::kLastAddress)
                              : app::ScanPlan::kLastAddress;
    // Nobody in 1..247: the board answers at 255 only. The port opens exclusively, so the
    // window core has a simulator of its own.
    const std::vector<std::string> sim_args{"--wire", "--baud",    kBaud, "--framing",
                                            "8N1",    "--address", "255"};
    SimProcess sim(sim_args);
    SimProcess window_sim(sim_args);
    if (!sim.ready() || !window_sim.ready()) {
        std::fprintf(stderr, "scan_bench: servosim did not start\n");
        return 1;
    }
    const app::ScanPlan plan(1, last, {kBaudIndex, 0}, false);
    const auto probe = app::ScanPlan::timing({kBaudIndex, 0});
    const double waits = std::chrono::duration<double>(plan.silent_time()).count();
    std::printf(
        "scan_bench: addresses 1..%d at 115200 8N1, no board answering (servosim --wire); "
        "%d run(s), the median\n",
        last, runs);
    std::printf("plan: %zu probes x (time-out %lld ms + quiet %lld ms) = %.2f s of waits\n",
                plan.size(), static_cast<long long>(probe.timeout.count()),
                static_cast<long long>(probe.quiet.count()), waits);
    std::printf("target: measured <= 1.1 x the plan's waits\n\n");

    TempDir dir;
    WindowCore window(window_sim.path(), kBaudIndex, 0, dir.path().string());
    if (!window.ready()) {
        std::fprintf(stderr, "scan_bench: the window core did not open %s\n",
                     window_sim.path().c_str());
        return 1;
    }
    const std::string cli = beside_me("servocfg-cli");
    std::vector<double> times[3];
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> program = scan_args(sim.path(), last);
        program.insert(program.begin(), cli);
        // One after the other, so that none slows another down.
        const auto cli_time = run_program(program);
        const auto in_process = run_in_process(scan_args(sim.path(), last));
        const auto window_time = run_window(window, plan);
        if (!cli_time || !in_process || !window_time)
            return 1;
        times[0].push_back(*cli_time);
        times[1].push_back(*in_process);
        times[2].push_back(*window_time);
    }
    const char* names[3] = {"servocfg-cli", "(in-process)", "window core"};
    std::printf("  %-14s %10s %10s %8s\n", "", "measured", "waits", "ratio");
    for (int i = 0; i < 3; ++i) {
        const double t = median(times[i]);
        std::printf("  %-14s %8.2f s %8.2f s %8.3f\n", names[i], t, waits, t / waits);
    }
    std::fflush(stdout);
    return 0;
}

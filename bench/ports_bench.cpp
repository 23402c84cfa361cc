// One servocfg-cli session on four ports at once beside the same session on one port, each
// port its own servosim on a simulated wire (--wire): how much the threads of several ports
// cost over the line's own time. Both are timed from spawn to exit, side by side in one run,
// alternating; printed as the ratio of the medians. Target: four ports <= 1.1 x one.
//
// usage: ports_bench [runs] [baud]   (default 5, 9600)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The session from spawn to exit; nullopt when it failed.
std::optional<double> run_program(const std::vector<std::string>& args) {
    const auto run = spawn_and_wait(args);
    if (!run || run->exit_code != 0)
        return std::nullopt;
    return run->ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string baud = argc > 2 ? argv[2] : "9600";
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < 4; ++i) {
        sims.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--wire", "--baud", baud, "--framing", "8N1"}));
        if (!sims.back()->ready()) {
            std::fprintf(stderr, "ports_bench: servosim did not start\n");
            return 1;
        }
    }
    TempDir dir;
    const std::string session = dir.file("session.txt");
    if (FILE* f = std::fopen(session.c_str(), "w")) {
        std::fprintf(f,
                     "info\nread all\nwrite motor default_speed=1001\nwrite motor "
                     "default_speed=1000\nbackup save '%s'\n",
                     dir.file("backup.ini").c_str());
        std::fclose(f);
    }
    const std::string cli = beside_me("servocfg-cli");
    std::vector<std::string> one{cli, "-b", baud, "-p", sims[0]->path(), "run", session};
    std::vector<std::string> four{cli, "-b", baud};
    for (const auto& sim : sims)
        four.insert(four.end(), {"-p", sim->path()});
    four.insert(four.end(), {"run", session});

    std::vector<double> one_ms;
    std::vector<double> four_ms;
    for (int run = 0; run < runs; ++run) {
        // Alternating, so that drift hits both alike.
        for (int k = 0; k < 2; ++k) {
            const bool first_one = (run + k) % 2 == 0;
            const auto t = run_program(first_one ? one : four);
            if (!t) {
                std::fprintf(stderr, "ports_bench: the session failed\n");
                return 1;
            }
            (first_one ? one_ms : four_ms).push_back(*t);
        }
    }
    const double a = median(one_ms);
    const double b = median(four_ms);
    std::printf(
        "ports_bench: a session of 5 commands at %s baud (servosim --wire), median of %d\n"
        "  one port    %9.1f ms\n"
        "  four ports  %9.1f ms   %.3f x one port (target <= 1.1)\n",
        baud.c_str(), runs, a, b, b / a);
    return 0;
}

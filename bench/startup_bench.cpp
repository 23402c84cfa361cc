// servocfg's start-up on a real X display beside a bare Qt Widgets window (bare_window): the
// time from the program's spawn to its first frame painted, and its peak resident memory,
// each program started anew for every run, the two alternating. Run it on an X display:
//
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bin/startup_bench [runs]   (default 15)
//
// The bare window runs twice per run: with its own captions and with Chinese ones.
//
// Each program writes "first frame" on stderr once its first frame is painted (environment
// SERVOCFG_REPORT_FIRST_FRAME); after that it is left alone for 0.5 s, then ended with
// SIGTERM, and its peak resident set comes from wait4(). servocfg runs from a copy in a
// temporary folder, so that the settings file it writes stays out of the build.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double first_frame_ms = 0;
    double peak_mb = 0;
};

std::string beside_me(const std::string& name) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + name;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::optional<Start> start_once(const std::string& program, const char* argument) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env{"SERVOCFG_REPORT_FIRST_FRAME=1", "QT_QPA_PLATFORM=xcb"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("QT_QPA_PLATFORM="))
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
    const auto t0 = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(err[0]);
        return std::nullopt;
    }
    // Waits for the line, reading whatever else the program says on the way.
    std::string said;
    std::optional<double> first;
    const auto give_up = t0 + std::chrono::seconds(20);
    while (!first && Clock::now() < give_up) {
        pollfd p{err[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(err[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
        if (said.find("first frame\n") != std::string::npos)
            first = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    ::usleep(500'000);  // the window at rest, as an operator finds it
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ::close(err[0]);
    if (!first) {
        std::fprintf(stderr, "startup_bench: %s showed no frame: %s\n", program.c_str(),
                     said.c_str());
        return std::nullopt;
    }
    return Start{*first, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "startup_bench: no X display (run it under xvfb-run)\n");
        return 1;
    }
    TempDir dir;
    const std::string servocfg = (dir.path() / "servocfg").string();
    std::filesystem::copy_file(beside_me("servocfg"), servocfg);
    std::filesystem::permissions(servocfg, std::filesystem::perms::owner_all);
    const std::string bare = beside_me("bare_window");
    // servocfg, the bare window, the bare window with Chinese captions (the font they need
    // is part of any window in servocfg's language).
    struct Program {
        const char* shown;
        std::string path;
        const char* argument;
        std::vector<double> ms, mb;
    };
    Program programs[] = {{"servocfg", servocfg, nullptr, {}, {}},
                          {"bare window", bare, nullptr, {}, {}},
                          {"bare, Chinese", bare, "zh", {}, {}}};
    constexpr int kPrograms = 3;
    for (int run = 0; run < runs; ++run) {
        // Each run starts with another program, so that drift hits all alike.
        for (int k = 0; k < kPrograms; ++k) {
            Program& p = programs[(k + run) % kPrograms];
            const auto s = start_once(p.path, p.argument);
            if (!s)
                return 1;
            p.ms.push_back(s->first_frame_ms);
            p.mb.push_back(s->peak_mb);
        }
    }
    std::printf(
        "start-up on %s, %d runs each, medians: spawn to first frame painted; peak "
        "resident memory (wait4)\n",
        std::getenv("DISPLAY"), runs);
    for (const Program& p : programs)
        std::printf("  %-14s %7.1f ms   %6.1f MB\n", p.shown, median(p.ms), median(p.mb));
    const Program& ours = programs[0];
    for (int i = 1; i < kPrograms; ++i) {
        const Program& p = programs[i];
        std::printf("  servocfg / %-14s %5.2f    %6.2f%s\n", p.shown,
                    median(ours.ms) / median(p.ms), median(ours.mb) / median(p.mb),
                    i == 1 ? "     (targets <= 1.30, <= 1.30)" : "");
    }
    return 0;
}

#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

std::string servosim_path() {
    if (const char* env = std::getenv("SERVOSIM"); env != nullptr && env[0] != '\0') {
        return env;
    }
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path exe(std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0));
    const auto beside = exe.parent_path() / "servosim";
    if (std::filesystem::exists(beside))
        return beside.string();
    return (exe.parent_path().parent_path() / "bin" / "servosim").string();
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> extra_args,
                       std::chrono::milliseconds ready_within) {
    static std::atomic<int> serial{0};
    char dir[] = "/tmp/servosim-test-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return;
    runtime_dir_ = dir;
    name_ = "ttySIMT" + std::to_string(::getpid()) + "x" + std::to_string(serial++);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    std::vector<std::string> args{servosim_path(), "--name", name_};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("XDG_RUNTIME_DIR="))
            continue;
        env_strings.emplace_back(*e);
    }
    env_strings.push_back("XDG_RUNTIME_DIR=" + runtime_dir_);
    std::vector<char*> envp;
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_fd_ = out[0];
    if (rc != 0)
        return;
    pid_ = pid;

    // Read the READY line with a deadline.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + ready_within;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out_fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            break;
        char c;
        if (::read(out_fd_, &c, 1) != 1)
            break;
        if (c == '\n') {
            if (line.starts_with("READY "))
                path_ = line.substr(6);
            break;
        }
        line.push_back(c);
    }
}

SimProcess::~SimProcess() {
    stop();
    if (out_fd_ >= 0)
        ::close(out_fd_);
    if (!runtime_dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtime_dir_, ec);
    }
}

void SimProcess::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void SimProcess::kill_now() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

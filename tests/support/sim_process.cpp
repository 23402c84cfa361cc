/*
 * Runs servosim as a child process through posix_spawn and follows it over a pipe. start() keeps
 * the read end in out_fd_; wait_ready() gathers stdout in out_ until a whole READY line has come
 * and cuts the device path out of it, and stdout_text() later appends the rest to the same buffer.
 * pid_ is positive only while a child has yet to be reaped. wait_exit() and stop() reset it to -1
 * and keep the result in status_, so that later calls return that result and signal nothing.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string servosim_path() {
    if (const char* env = std::getenv("SERVOSIM"); env != nullptr && env[0] != '\0') {
        return env;
    }
    char self[4096] = {};
    // readlink adds no terminator, so the string below takes its length from n; a failure (-1)
    // becomes an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path exe(std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0));
    const auto beside = exe.parent_path() / "servosim";
    if (std::filesystem::exists(beside))
        return beside.string();
    // For /build/tests/some_test the first choice is /build/tests/servosim and this one
    // /build/bin/servosim, returned without a check that it exists.
    return (exe.parent_path().parent_path() / "bin" / "servosim").string();
}

SimProcess::SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    start(args, env);
}

SimProcess::SimProcess(std::vector<std::string> extra_args,
                       std::chrono::milliseconds ready_within) {
    static std::atomic<int> serial{0};
    const auto runtime = dir_.path() / "runtime";
    std::error_code ec;
    std::filesystem::create_directory(runtime, ec);
    runtime_dir_ = runtime.string();
    // The process id separates test programs that run at once, the serial separates objects within
    // one: process 1234 uses ttySIMT1234x0, then ttySIMT1234x1.
    name_ = "ttySIMT" + std::to_string(::getpid()) + "x" + std::to_string(serial++);

    std::vector<std::string> args{"--name", name_};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    start(args, {"XDG_RUNTIME_DIR=" + runtime_dir_});
    (void)wait_ready(ready_within);
}

void SimProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        const std::string_view key = entry.substr(0, entry.find('='));
        // An inherited entry is dropped when env sets the same key, as the child would otherwise
        // get two entries for it. With "XDG_RUNTIME_DIR=/tmp/x" in env, the inherited
        // XDG_RUNTIME_DIR goes and HOME stays.
        bool replaced = false;
        for (const std::string_view over : env) {
            replaced = replaced || over.substr(0, over.find('=')) == key;
        }
        if (!replaced) {
            environment.emplace_back(entry);
        }
    }
    environment.insert(environment.end(), env.begin(), env.end());

    std::vector<std::string> argv_text{servosim_path()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers borrow the buffers of argv_text, which must not change until the spawn is
    // done. The same holds for envp and environment.
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of programs started later; the copy that dup2 puts on the
    // child's stdout does not carry the flag. On failure pid_ and out_fd_ stay -1, and the waits
    // give up at once.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    const std::string err_file = (dir_.path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Start the child with no signal blocked and default handlers, whatever the test runner set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The value of pid_ is unspecified after a failed spawn, hence the reset.
    if (::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_fd_ = out[0];
}

// The child is ended before the members go, since dir_ then removes the folder with its stderr
// file.
SimProcess::~SimProcess() {
    (void)stop();
    if (out_fd_ >= 0) {
        ::close(out_fd_);
    }
}

std::optional<std::string> SimProcess::wait_ready(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    // Lines before READY say where else the board is served ("TCP tcp:127.0.0.1:N").
    const auto ready_at = [this] { return out_.starts_with("READY ") ? 0 : out_.find("\nREADY "); };
    // A read may stop in the middle of a line, so the loop also wants the line end after READY.
    // The + 1 steps over the line end that may come before it.
    while (out_fd_ >= 0 && (ready_at() == std::string::npos ||
                            out_.find('\n', ready_at() + 1) == std::string::npos)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd p{out_fd_, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the deadline check above.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
        if (n <= 0) {
            return std::nullopt;  // the program ended without a READY line
        }
        out_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t at = ready_at();
    // Reached without READY only when there is no pipe to read.
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = at == 0 ? 0 : at + 1;
    if (out_.starts_with("TCP ")) {
        tcp_port_ = out_.substr(4, out_.find('\n') - 4);
    }
    // "READY /dev/pts/3" at start 0 has its line end at 16, so 16 - 0 - 6 = 10 characters follow
    // the six of "READY ".
    path_ = out_.substr(start + 6, out_.find('\n', start) - start - 6);
    return path_;
}

int SimProcess::wait_exit(std::chrono::milliseconds deadline) {
    if (status_) {
        return *status_;
    }
    if (pid_ <= 0) {
        return -1;
    }
    const auto end = Clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            // Waited for (or no longer ours to wait for): the id may be reused from now on.
            status_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            return *status_;
        }
        // The child keeps running and status_ stays unset, so a later call can wait again.
        if (Clock::now() >= end) {
            return -1;
        }
        // waitpid cannot wait with a time-out; look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int SimProcess::stop(int signal_number) {
    // kill() must not see -1, which addresses every process the caller may signal.
    if (pid_ <= 0) {
        return status_.value_or(-1);
    }
    ::kill(pid_, signal_number);
    const int status = wait_exit();
    // wait_exit() returns -1 for a death by signal as well as for a time-out; pid_ is still
    // positive only after a time-out.
    if (pid_ > 0) {
        // Still running after the deadline: it must not outlive the test.
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        status_ = -1;
    }
    return status;
}

void SimProcess::kill_now() {
    (void)stop(SIGKILL);
}

std::string SimProcess::stdout_text() {
    // Reading to the end would block on a child that still runs. It can end at all because start()
    // closed this process's own write end.
    if (wait_exit() >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        while (out_fd_ >= 0 && (n = ::read(out_fd_, buffer, sizeof buffer)) > 0) {
            out_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return out_;
}

std::string SimProcess::stderr_text() const {
    std::ifstream in(dir_.path() / "stderr");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

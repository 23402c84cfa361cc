/*
 * Runs the command-line program as a child process and collects what it prints. The constructor
 * forks and leaves the read ends of two pipes, which pump alone reads, appending to out_ and err_.
 * The line readers and wait_exit both work by calling pump until they have what they need. The
 * exit code is kept in status_ once the child is reaped, so later calls neither signal nor wait
 * for that process id again.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using Clock = std::chrono::steady_clock;

std::string cli_path() {
    if (const char* bin = std::getenv("SERVO_BIN"))
        return std::string(bin) + "/servocfg-cli";
    // A test at /b/tests/t resolves to /b/bin/servocfg-cli.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" /
            "servocfg-cli")
        .string();
}

// When a pipe cannot be made, pid_ stays -1 and wait_exit answers -1. The pipes are close-on-exec,
// but the copies dup2 makes are not, so the program inherits just its stdout and stderr.
CliProcess::CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return;
    const std::string path = cli_path();
    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into argv_text, which must not change from here until the exec.
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // No signal blocked or ignored: the program starts as from a shell.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed, the child's exit can show as end of file in pump.
    out_fd_ = out[0];
    err_fd_ = err[0];
}

CliProcess::~CliProcess() {
    if (pid_ > 0 && !status_)
        (void)stop(SIGKILL);
    if (out_fd_ >= 0)
        ::close(out_fd_);
    if (err_fd_ >= 0)
        ::close(err_fd_);
}

// True only when bytes arrived; a timeout or a pipe that merely ended gives false. A closed pipe
// stays in the array as -1, which poll skips.
bool CliProcess::pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0)
        return false;
    if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0)
        return false;
    bool got = false;
    for (int i = 0; i < 2; ++i) {
        // A hangup is reported without being asked for, so the end of a pipe also gets to the
        // read.
        if (fds[i].revents == 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            got = true;
        } else {
            // End of the pipe: the program closed it or ended.
            ::close(fds[i].fd);
            (i == 0 ? out_fd_ : err_fd_) = -1;
        }
    }
    return got;
}

std::optional<std::string> CliProcess::read_line(std::chrono::milliseconds deadline) {
    return next_line(out_, line_start_, deadline);
}

std::optional<std::string> CliProcess::read_err_line(std::chrono::milliseconds deadline) {
    return next_line(err_, err_line_start_, deadline);
}

// The text grows inside pump while start marks the first unread character. With "a\nbc\nd" the
// calls give "a" (start 2), then "bc" (start 5); "d" is not returned until its newline comes.
std::optional<std::string> CliProcess::next_line(const std::string& text, std::size_t& start,
                                                 std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        const auto newline = text.find('\n', start);
        if (newline != std::string::npos) {
            std::string line = text.substr(start, newline - start);
            start = newline + 1;
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || (out_fd_ < 0 && err_fd_ < 0))
            return std::nullopt;
        (void)pump(left);
    }
}

int CliProcess::wait_exit(std::chrono::milliseconds deadline) {
    if (pid_ <= 0)
        return -1;
    const auto end = Clock::now() + deadline;
    while (!status_) {
        // Drain the pipes so that a chatty program never blocks on a full one.
        (void)pump(std::chrono::milliseconds(20));
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Death by a signal counts as -1; 127 can mean that the exec failed.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (Clock::now() > end) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status_ = -1;
        }
    }
    // Output written just before the exit may still be in the pipes, and one pump takes at most
    // 4096 bytes from each.
    while (pump(std::chrono::milliseconds(0))) {
    }
    return *status_;
}

int CliProcess::stop(int signal_number) {
    if (pid_ > 0 && !status_)
        ::kill(pid_, signal_number);
    return wait_exit(std::chrono::seconds(10));
}

CliRun run_cli(const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::chrono::milliseconds deadline) {
    CliProcess process(args, env);
    // The wait must come before the copies below, as it fills both texts.
    const int code = process.wait_exit(deadline);
    return {code, process.out(), process.err()};
}

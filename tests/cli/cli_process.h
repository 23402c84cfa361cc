#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

// The real servocfg-cli binary as a child process: stdout and stderr on pipes, read as they
// come, so that a test can follow the lines of a watch and then end it by its process id.
class CliProcess {
  public:
    // env: "NAME=value" entries added to this process's environment.
    CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The next whole line of stdout, waiting until the deadline.
    [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds deadline);
    // The same for stderr (progress, messages).
    [[nodiscard]] std::optional<std::string> read_err_line(std::chrono::milliseconds deadline);
    // Waits for the exit (killing the program after the deadline): its exit code, -1 when
    // it did not exit by itself.
    int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // Signals the program and waits for its exit code.
    int stop(int signal_number = SIGTERM);

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const std::string& out() const { return out_; }
    [[nodiscard]] const std::string& err() const { return err_; }

  private:
    // Reads what the pipes hold, waiting at most `wait` for something to come.
    bool pump(std::chrono::milliseconds wait);
    std::optional<std::string> next_line(const std::string& text, std::size_t& start,
                                         std::chrono::milliseconds deadline);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
    std::size_t line_start_ = 0;
    std::size_t err_line_start_ = 0;
    std::optional<int> status_;
};

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// How a run ended, for a failing test's message.
[[nodiscard]] inline std::string describe(const CliRun& r) {
    return "exit " + std::to_string(r.code) + "\nstdout:\n" + r.out + "stderr:\n" + r.err;
}

// Runs servocfg-cli to its end.
[[nodiscard]] CliRun run_cli(const std::vector<std::string>& args,
                             const std::vector<std::string>& env = {},
                             std::chrono::milliseconds deadline = std::chrono::seconds(60));

// $SERVO_BIN/servocfg-cli, else beside this program's build.
[[nodiscard]] std::string cli_path();

#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// One servosim child process for end-to-end tests and benchmarks. It starts with no signal
// blocked; its stdout is read for the READY line and its stderr goes to a file that stays
// readable after the exit. The destructor ends it (SIGTERM, then SIGKILL if it lingers).
//
// Two ways to start one:
// - SimProcess(args, env) runs servosim exactly as told and does not wait: for tests of the
//   program itself (its options, exit codes, messages, published link).
// - SimProcess(extra_args) gives it a virtual ports folder (XDG_RUNTIME_DIR) and a port name
//   of its own and waits for READY: for tests and benchmarks that just need a board to talk to.
class SimProcess {
  public:
    // env: "NAME=value" entries that replace or extend this process's environment.
    SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& env);
    // Starts with "--name <unique>" then extra_args, and waits up to ready_within for READY.
    explicit SimProcess(std::vector<std::string> extra_args = {},
                        std::chrono::milliseconds ready_within = std::chrono::seconds(10));
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The device path of the READY line, or nothing when the program ended or stayed silent.
    [[nodiscard]] std::optional<std::string> wait_ready(
        std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // READY was seen (by the constructor or by wait_ready).
    [[nodiscard]] bool ready() const { return !path_.empty(); }
    // The pseudo-terminal's device path from the READY line.
    [[nodiscard]] const std::string& path() const { return path_; }
    // The port name of the TCP side (servosim --tcp) from its "TCP" line; empty without one.
    [[nodiscard]] const std::string& tcp_port() const { return tcp_port_; }
    // The published port name; empty unless this object chose it.
    [[nodiscard]] const std::string& name() const { return name_; }
    // The virtual ports folder given to the child; empty unless this object made it.
    [[nodiscard]] const std::string& runtime_dir() const { return runtime_dir_; }
    // The child's id while it runs, -1 once it has been waited for.
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Signals the program and waits for its exit status (-1: killed by a signal, or it did not
    // end within the deadline, in which case it is killed). Also simulates a board going away.
    int stop(int signal_number = SIGTERM);
    // SIGKILL: the pseudo-terminal hangs up without a clean exit.
    void kill_now();
    // Waits for an exit the program makes by itself (-1: by a signal, or not in time).
    [[nodiscard]] int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    [[nodiscard]] std::string stderr_text() const;
    // Everything the program wrote on stdout, once it has ended.
    [[nodiscard]] std::string stdout_text();

  private:
    void start(const std::vector<std::string>& args, const std::vector<std::string>& env);

    TempDir dir_;  // stderr file and, for an own simulator, the runtime folder
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string out_;
    std::optional<int> status_;
    std::string path_;
    std::string tcp_port_;
    std::string name_;
    std::string runtime_dir_;
};

// $SERVOSIM, else servosim beside this program or in the build's bin folder.
[[nodiscard]] std::string servosim_path();

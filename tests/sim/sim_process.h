#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace sim_test {

// One servosim run, started from $SERVOSIM with its own environment additions. The READY line
// is awaited with a deadline; stderr goes to a file that stays readable after the exit.
class SimProcess {
  public:
    // env: "NAME=value" entries that replace or extend the test's environment.
    SimProcess(const std::vector<std::string>& args, const std::vector<std::string>& env);
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    // The path of the READY line, or nothing when the program ended or stayed silent.
    [[nodiscard]] std::optional<std::string> wait_ready(
        std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Signals the program and waits for its exit status (-1: did not end in time or crashed).
    [[nodiscard]] int stop(int signal_number = 15);
    // Waits for an exit the program makes by itself.
    [[nodiscard]] int wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    [[nodiscard]] std::string stderr_text() const;
    // Everything the program wrote on stdout, once it has ended.
    [[nodiscard]] std::string stdout_text();
    [[nodiscard]] pid_t pid() const { return pid_; }

  private:
    TempDir dir_;
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string out_;
    std::optional<int> status_;
};

[[nodiscard]] std::string servosim_path();

}  // namespace sim_test

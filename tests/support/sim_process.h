#pragma once

#include <chrono>
#include <string>
#include <vector>

// A servosim child process for end-to-end tests and benchmarks: started with its own
// virtual ports folder and a unique port name, ready once it printed its READY line,
// stopped with SIGTERM when this object goes.
class SimProcess {
  public:
    // The executable comes from $SERVOSIM, else bin/servosim beside this program's folder.
    explicit SimProcess(std::vector<std::string> extra_args = {},
                        std::chrono::milliseconds ready_within = std::chrono::seconds(10));
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    [[nodiscard]] bool ready() const { return !path_.empty(); }
    // The pseudo-terminal's device path from the READY line.
    [[nodiscard]] const std::string& path() const { return path_; }
    // The published virtual port name.
    [[nodiscard]] const std::string& name() const { return name_; }
    // The virtual ports runtime folder given to the child (XDG_RUNTIME_DIR).
    [[nodiscard]] const std::string& runtime_dir() const { return runtime_dir_; }
    [[nodiscard]] int pid() const { return pid_; }

    // Sends SIGTERM and waits for the child (also used to simulate a board going away).
    void stop();
    // SIGKILL: the pseudo-terminal hangs up without a clean exit.
    void kill_now();

  private:
    int pid_ = -1;
    int out_fd_ = -1;
    std::string path_;
    std::string name_;
    std::string runtime_dir_;
};

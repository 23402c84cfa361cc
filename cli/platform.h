#pragma once

#include <memory>

#include "cli/stop_request.h"
#include "cli/write_lock_notes.h"
#include "serial/port_enumerator.h"
#include "serial/serial_api.h"

namespace cli {

// The exit code of a program stopped by a signal (the commands' kInterrupted).
inline constexpr int kExitInterrupted = 5;

// What servocfg-cli takes from the system it runs on: the serial layer and the port list,
// whether a person watches stdout and stderr, and the stop request of a watch. One source
// file per system (platform_posix.cpp, platform_win32.cpp); the build picks one.
class Platform {
  public:
    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    [[nodiscard]] serial::SerialApi& serial();
    [[nodiscard]] const serial::PortEnumerator& ports() const;
    [[nodiscard]] bool out_is_terminal() const;
    [[nodiscard]] bool err_is_terminal() const;
    // Where the end of a board's write lock is noted for the next command: a folder of the
    // user's own (none when it cannot be made).
    [[nodiscard]] WriteLockNotes write_lock_notes() const;
    // From now on Ctrl-C (and SIGTERM where there is one) requests stop instead of ending the
    // program at once, so that a command ends between two requests with the port closed and
    // says what it did; a second one ends the program at once with kExitInterrupted. Called
    // before any port opens; at most once.
    void stop_on_signals(StopRequest& stop);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace cli

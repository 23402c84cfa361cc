#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/board_session.h"
#include "cli/output.h"
#include "cli/session_file.h"

namespace cli {

// A session's record of every board it talks to (run --record DIR), a factory's commissioning
// record: one JSON file per board (slave address on the port), named by its device
// identifier, address and the time the session met it, holding the port, the identity and
// firmware read, each command with its result and output, the four parameter blocks before
// and after each write, and whether a program was verified. A record is never written over:
// a second run at the same second gets a name of its own. With no folder it records nothing
// and sends nothing.
class SessionRecorder {
  public:
    SessionRecorder(std::string folder, std::string port, BoardSession& session);

    // Before a command: the board's identity when the session meets it, and the blocks a
    // writing command may change.
    void before(const SessionCommand& command, const Options& options);
    // After it: its exit code, what it printed and why it failed.
    void after(const SessionCommand& command, const Options& options, int code,
               const std::string& output, const std::string& error);
    // Writes the records; the failure says which could not be written and why.
    [[nodiscard]] std::optional<Failure> finish();

  private:
    struct Board {
        std::string device_id;
        std::string firmware;
        std::string met;    // local time, "2026-12-18T13:05:07"
        std::string stamp;  // the same for a file name, "20261218-130507"
        Json commands = Json::array();
    };
    [[nodiscard]] bool on() const { return !folder_.empty(); }
    // The four parameter blocks as the board holds them now; empty when they cannot be read.
    [[nodiscard]] Json read_blocks();

    std::string folder_;
    std::string port_;
    BoardSession& session_;
    std::map<std::uint8_t, Board> boards_;
    std::vector<std::uint8_t> order_;  // the boards in the order met
    std::optional<Json> before_;
};

}  // namespace cli

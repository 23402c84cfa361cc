#pragma once

#include <iosfwd>
#include <optional>

#include "cli/arguments.h"
#include "cli/board_session.h"
#include "cli/stop_request.h"
#include "cli/write_lock_notes.h"
#include "serial/port_enumerator.h"
#include "serial/serial_api.h"

namespace cli {

// Where a command writes, and whether a person watches.
struct Io {
    std::ostream& out;
    std::ostream& err;
    bool out_is_terminal = false;
    bool err_is_terminal = false;
    // Errors also go to `out` as one JSON object ({"error": ..., "code": ...}).
    bool json = false;
};

// Runs one parsed command line; returns the exit code. A command that ends on a write leaves
// the write lock's end in `notes`, and every command waits for a lock noted there.
[[nodiscard]] int run_command(const Options& options, serial::SerialApi& api,
                              const serial::PortEnumerator& ports, Io& io, StopRequest& stop,
                              const WriteLockNotes& notes);

// A session: the commands of a file on one open port, or on several ports at once
// (session_run.cpp).
[[nodiscard]] int run_sessions(const Options& o, serial::SerialApi& api,
                               const serial::PortEnumerator& ports, Io& io, StopRequest& stop,
                               const WriteLockNotes& notes);

// Opens the port with the command line's settings and waits for a write lock another
// process noted for it.
[[nodiscard]] std::optional<Failure> open_session(BoardSession& session, const Options& o,
                                                  StopRequest& stop, const WriteLockNotes& notes);
// Runs a command that needs a board on an open session; returns its exit code.
int run_on_session(const Options& o, BoardSession& s, Io& io, StopRequest& stop);
// Whether a command ends on a write whose lock the next command must wait for.
[[nodiscard]] bool ends_on_write(Command command);
// After a command that ended on a write: notes when the board's write lock ends for the next
// process, or waits it out; returns code.
int after_writing(BoardSession& session, const WriteLockNotes& notes, int code);

// The commands, each on an open session (internal to the CLI library).
int run_scan(const Options& o, BoardSession& s, Io& io);
int run_info(const Options& o, BoardSession& s, Io& io);
int run_status(const Options& o, BoardSession& s, Io& io, StopRequest& stop);
int run_read(const Options& o, BoardSession& s, Io& io);
int run_write(const Options& o, BoardSession& s, Io& io);
int run_backup_save(const Options& o, BoardSession& s, Io& io);
int run_backup_load(const Options& o, BoardSession& s, Io& io);
int run_program_info(const Options& o, BoardSession& s, Io& io);
int run_program_download(const Options& o, BoardSession& s, Io& io);
int run_program_read(const Options& o, BoardSession& s, Io& io);
int run_program_verify(const Options& o, BoardSession& s, Io& io);
// keys needs no board.
int run_keys(const Options& o, Io& io);

// Prints the failure on stderr (and as a JSON object on stdout under --json) and returns its
// exit code.
int report(Io& io, const Failure& failure);
// The output took no more (its reader went, or a full disk): exit 0 for a closed pipe, else
// the cause on stderr and exit 3. Reads errno as the failed write left it.
int output_lost(Io& io);

}  // namespace cli

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"

namespace cli {

// One command of a session, with the session's port, line settings and address in force.
struct SessionCommand {
    int line = 0;      // its line in the file, counted from 1
    std::string text;  // the line as written, for messages and records
    Options options;
};

struct SessionFile {
    std::vector<SessionCommand> commands;
    std::string error;  // "line 3: unknown command 'x'"; empty when every line is a command
};

// Reads a session: one command per line in the words of the command line, without -p, -b and
// --parity (the session's port and line settings are its command line's). A line of only
// "-a N" changes the address for the lines that follow; "-a N" inside a line is for that
// command alone. Words are separated by blanks; '...' and "..." quote, a backslash takes the
// next character as it is (outside '...'); a word that starts with # begins a comment to the
// end of the line. The whole file is read before anything runs: one bad line refuses it.
[[nodiscard]] SessionFile parse_session(std::string_view text, const Options& base);

// The words of one line; none, with `error` set, for a quote left open.
[[nodiscard]] std::vector<std::string> split_words(std::string_view line, std::string& error);

}  // namespace cli

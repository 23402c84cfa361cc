#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Command {
    Ports,
    Scan,
    Info,
    Status,
    Read,
    Write,
    BackupSave,
    BackupLoad,
    ProgramInfo,
    ProgramDownload,
    ProgramRead,
    ProgramVerify,
    Keys,
    Run,  // a session: commands read from a file, run on one open port (or several)
};

// What the command line asks for. The line settings are the window's: baud codes 12..16 for
// 9600..115200 and the framing as a 16550 line control word.
struct Options {
    Command command = Command::Ports;
    std::string port;
    // run: every port named by -p (in order), then the ones --ports FILE lists
    std::vector<std::string> ports;
    std::string ports_file;
    // run: a failing command does not end the session
    bool keep_going = false;
    // run: a record of every board the session talks to goes into this folder
    std::string record_dir;
    int baud = 9600;
    int baud_code = 12;
    int framing_index = 0;  // none, even, odd, none with two stop bits
    std::uint8_t address = 1;
    bool json = false;
    // scan
    int from = 1;
    int to = 247;
    // scan: how long each address has to answer (when not given, as long as a probe of the
    // window's search on this line: see ProbeTiming)
    std::optional<std::chrono::milliseconds> timeout;
    // status
    bool watch = false;
    std::chrono::milliseconds interval{1000};
    // program download
    bool verify = false;
    // backup load: apply the keys the file holds, keep the rest as the board holds it
    bool partial = false;
    // backup load: show what would change, write nothing
    bool dry_run = false;
    // write: KEY=WORD, any 16-bit word (32-bit for a pair) written as it is
    std::vector<std::string> raw;
    // read, write: the block; write: KEY=VALUE; backup, program download: the file.
    std::vector<std::string> operands;
    bool help = false;
    bool version = false;
};

struct ParsedArguments {
    std::optional<Options> options;  // empty when `error` says what is wrong
    std::string error;
};

// The arguments without the program name. Options may stand before or after the command.
[[nodiscard]] ParsedArguments parse_arguments(std::span<const std::string> args);

// "1s", "500ms", "2" (seconds), "0.5s": 100 ms to 1 hour.
[[nodiscard]] std::optional<std::chrono::milliseconds> parse_interval(const std::string& text);

// The line control word of a framing index (parity and stop bits, 8 data bits).
[[nodiscard]] int framing_mode(int framing_index);

// The baud rate of an index of the baud rate list (0: 9600 .. 4: 115200) and the --parity word
// of a framing index (none, even, odd, none2), as the board's registers 105 and 106 hold them;
// nullopt beyond the lists.
[[nodiscard]] std::optional<int> baud_of_index(int index);
[[nodiscard]] std::optional<std::string_view> parity_of_index(int index);

[[nodiscard]] std::string usage_text();

}  // namespace cli

/*
 * Turns a command line into an Options record or a single error message, and translates the line's
 * speed and framing between list index, name and mode bits. The parser walks the arguments once,
 * storing each option as it meets it and collecting the rest as words. After that it looks the
 * words up in a command table, counts the operands and checks which options fit the command, since
 * options may stand before or after the command they belong to. The first problem found ends the
 * parse. The index helpers read the same tables as the parser, so a table's order is part of its
 * meaning.
 */
#include "cli/arguments.h"

#include <array>
#include <map>
#include <string_view>

#include "text/number_text.h"

namespace cli {
namespace {

// Positions count here: baud_of_index hands them out and --baud derives baud_code from them, so
// inserting a rate in the middle renumbers those after it.
constexpr std::array kBauds = {9600, 19200, 38400, 57600, 115200};
// Runs parallel to kFramings: the position of a name here is the framing_index that framing_mode
// looks up there, so both tables must change together.
constexpr std::array<std::string_view, 4> kParities = {"none", "even", "odd", "none2"};
// The window's framing list: parity code, stop bits code (see the port settings group).
constexpr std::array<std::array<int, 2>, 4> kFramings = {{{0, 0}, {24, 0}, {8, 0}, {0, 4}}};
constexpr int kEightDataBits = 3;

// The parameter has the same name as the namespace, which works because lookup of a name before ::
// ignores variables.
std::optional<std::int32_t> integer(const std::string& text) {
    return text::parse_integer(text);
}

// The words that name the command, and how many operands it takes (-1: one or more).
struct CommandWord {
    // The views point at string literals, so the table owns no text and can be constexpr.
    std::string_view first;
    std::string_view second;  // empty for one-word commands
    Command command;
    int min_operands;
    // Only this bound can be -1, meaning no upper limit; the lower one is still min_operands, so
    // `write` with 2 and -1 takes two or more.
    int max_operands;
};

// The array size is written out: a new command needs it raised, and a size larger than the rows
// would add blank entries whose first word is empty.
constexpr std::array<CommandWord, 14> kCommands = {{
    {"ports", "", Command::Ports, 0, 0},
    {"scan", "", Command::Scan, 0, 0},
    {"info", "", Command::Info, 0, 0},
    {"status", "", Command::Status, 0, 0},
    {"read", "", Command::Read, 1, 1},
    {"write", "", Command::Write, 2, -1},
    {"backup", "save", Command::BackupSave, 1, 1},
    {"backup", "load", Command::BackupLoad, 1, 1},
    {"program", "info", Command::ProgramInfo, 0, 0},
    {"program", "download", Command::ProgramDownload, 1, 1},
    {"program", "read", Command::ProgramRead, 1, 1},
    {"program", "verify", Command::ProgramVerify, 1, 1},
    {"keys", "", Command::Keys, 0, 1},
    {"run", "", Command::Run, 1, 1},
}};

}  // namespace

// Combines parity, stop bits and data bits into one word: index 1 (even) gives 24 | 0 | 3 = 27,
// index 3 (none2) gives 0 | 4 | 3 = 7. An index outside 0 to 3 makes at() throw std::out_of_range;
// a negative one becomes a huge size_t and throws too.
int framing_mode(int framing_index) {
    const auto& f = kFramings.at(static_cast<std::size_t>(framing_index));
    return f[0] | f[1] | kEightDataBits;
}

// Index 0 gives 9600 and 4 gives 115200; other indexes give nullopt instead of throwing as
// framing_mode does.
std::optional<int> baud_of_index(int index) {
    if (index < 0 || index >= static_cast<int>(kBauds.size()))
        return std::nullopt;
    return kBauds[static_cast<std::size_t>(index)];
}

// Returns the spelling that --parity accepts; the view refers to a literal, so the caller may keep
// it.
std::optional<std::string_view> parity_of_index(int index) {
    if (index < 0 || index >= static_cast<int>(kParities.size()))
        return std::nullopt;
    return kParities[static_cast<std::size_t>(index)];
}

// A number without a suffix counts as seconds: "2" and "2s" both give 2000 ms, "500ms" gives 500.
std::optional<std::chrono::milliseconds> parse_interval(const std::string& text) {
    std::string_view number = text;
    long long scale = 1000;
    // "ms" has to be tried before "s", because "500ms" ends with both and would otherwise leave
    // "500m" as the number.
    if (number.ends_with("ms")) {
        number.remove_suffix(2);
        scale = 1;
    } else if (number.ends_with("s")) {
        number.remove_suffix(1);
    }
    const auto value = text::parse_float(number);
    // The empty test comes before number[0], which must not be read on an empty view (the text "s"
    // leaves one). A leading sign is refused, even a plus.
    if (!value || number.empty() || number[0] == '-' || number[0] == '+')
        return std::nullopt;
    // The scale is applied before the range check, so the limits are in milliseconds for both
    // units: "1.5s" becomes 1500 and passes, "0.05s" becomes 50 and is refused.
    const auto ms = value->truncated_times(static_cast<std::uint32_t>(scale));
    if (!ms || *ms < 100 || *ms > 3'600'000)
        return std::nullopt;
    return std::chrono::milliseconds(*ms);
}

// Expects the arguments without the program's own name, which would be taken for the command word.
// On success options is set and the message is empty; on failure options is nullopt.
ParsedArguments parse_arguments(std::span<const std::string> args) {
    Options o;
    std::vector<std::string> words;
    // These flags record that an option was typed, which its value cannot show: `--from 1` may
    // equal the value already in Options, yet must still be refused outside 'scan'.
    bool seen_from = false;
    bool seen_to = false;
    bool seen_interval = false;
    const auto fail = [](std::string message) { return ParsedArguments{std::nullopt, message}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because the "=value" part is cut off it below; args[i] keeps the full spelling
        // for the unknown-option message.
        std::string opt = args[i];
        // A lone "-" is shorter than two characters and so stays a word, which lets it stand as a
        // file operand, as in `run -`.
        if (opt.size() < 2 || opt[0] != '-') {
            words.push_back(opt);
            continue;
        }
        std::optional<std::string> value;
        // Only long options split, and only at the first '=': `--raw=KEY=WORD` yields the value
        // KEY=WORD, while `-b=9600` stays whole and ends as an unknown option. `--port=` yields an
        // empty value, which is not the same as none.
        if (const auto eq = opt.find('='); opt.starts_with("--") && eq != std::string::npos) {
            value = opt.substr(eq + 1);
            opt.resize(eq);
        }
        // Sets a switch, or returns false when a value was attached, so that `--json=1` is an
        // error and not silently read as on.
        const auto flag = [&](bool& field) {
            if (value)
                return false;
            field = true;
            return true;
        };
        // Parsing goes on after --help, so a bad option later on the line is still reported in its
        // place.
        if (opt == "-h" || opt == "--help") {
            if (!flag(o.help))
                return fail("option " + opt + " takes no value");
            continue;
        }
        if (opt == "--version") {
            if (!flag(o.version))
                return fail("option --version takes no value");
            continue;
        }
        if (opt == "--json") {
            if (!flag(o.json))
                return fail("option --json takes no value");
            continue;
        }
        if (opt == "--watch") {
            if (!flag(o.watch))
                return fail("option --watch takes no value");
            continue;
        }
        if (opt == "--verify") {
            if (!flag(o.verify))
                return fail("option --verify takes no value");
            continue;
        }
        if (opt == "--partial") {
            if (!flag(o.partial))
                return fail("option --partial takes no value");
            continue;
        }
        if (opt == "--keep-going") {
            if (!flag(o.keep_going))
                return fail("option --keep-going takes no value");
            continue;
        }
        if (opt == "--dry-run") {
            if (!flag(o.dry_run))
                return fail("option --dry-run takes no value");
            continue;
        }
        // Maps each spelling to one long name for the branches below; opt keeps what the user
        // typed, for the messages.
        static const std::map<std::string, std::string> kWithValue = {
            {"-p", "--port"},           {"--port", "--port"},
            {"-b", "--baud"},           {"--baud", "--baud"},
            {"--parity", "--parity"},   {"-a", "--address"},
            {"--address", "--address"}, {"--from", "--from"},
            {"--to", "--to"},           {"--interval", "--interval"},
            {"--timeout", "--timeout"}, {"--raw", "--raw"},
            {"--ports", "--ports"},     {"--record", "--record"}};
        const auto it = kWithValue.find(opt);
        if (it == kWithValue.end())
            return fail("unknown option '" + args[i] + "'");
        const std::string& name = it->second;
        if (!value) {
            if (i + 1 >= args.size())
                return fail("option " + opt + " needs a value");
            // The next argument is taken whatever it starts with, so `--from -1` reaches the range
            // check and gets its message.
            value = args[++i];
        }
        if (name == "--port") {
            if (value->empty())
                return fail("option " + opt + " needs a port name or path");
            // port keeps the first one given while ports collects them all; the count decides
            // further down whether several were named.
            if (o.port.empty())
                o.port = *value;
            o.ports.push_back(*value);
        } else if (name == "--ports") {
            if (value->empty())
                return fail("option --ports needs a file that lists ports");
            o.ports_file = *value;
        } else if (name == "--record") {
            if (value->empty())
                return fail("option --record needs a folder");
            o.record_dir = *value;
        } else if (name == "--baud") {
            const auto b = integer(*value);
            std::size_t k = 0;
            // Text that is no integer matches no entry, so it runs to the end of the table and
            // shares the message for an unlisted rate.
            while (k < kBauds.size() && (!b || kBauds[k] != *b))
                ++k;
            if (k == kBauds.size())
                return fail("bad baud rate '" + *value + "': one of 9600 19200 38400 57600 115200");
            o.baud = kBauds[k];
            // Follows the table position: 9600 gives 12, 115200 gives 16.
            o.baud_code = 12 + static_cast<int>(k);
        } else if (name == "--parity") {
            std::size_t k = 0;
            while (k < kParities.size() && kParities[k] != *value)
                ++k;
            if (k == kParities.size())
                return fail("bad parity '" + *value + "': none, even, odd or none2");
            o.framing_index = static_cast<int>(k);
        } else if (name == "--address") {
            const auto a = integer(*value);
            if (!a || *a < 1 || *a > 255)
                return fail("bad address '" + *value + "': a slave address from 1 to 255");
            // The range check above makes this narrowing lossless.
            o.address = static_cast<std::uint8_t>(*a);
        } else if (name == "--from" || name == "--to") {
            const auto a = integer(*value);
            if (!a || *a < 1 || *a > 255)
                return fail("bad " + name + " '" + *value + "': an address from 1 to 255");
            (name == "--from" ? o.from : o.to) = *a;
            (name == "--from" ? seen_from : seen_to) = true;
        } else if (name == "--timeout") {
            const auto ms = integer(*value);
            if (!ms || *ms < 10 || *ms > 10000)
                return fail("bad time-out '" + *value + "': 10 to 10000 milliseconds");
            o.timeout = std::chrono::milliseconds(*ms);
        } else if (name == "--raw") {
            // The find test also guards front(), which must not be called on an empty string. The
            // key must not be empty, but the word after '=' is not looked at here.
            if (value->find('=') == std::string::npos || value->front() == '=')
                return fail("bad --raw '" + *value + "': KEY=WORD, such as usart_baudrate=9");
            o.raw.push_back(*value);
        } else {
            // --interval is the one name left for this branch; a new entry in kWithValue needs a
            // branch of its own above, or its value would be parsed as an interval.
            const auto ms = parse_interval(*value);
            if (!ms)
                return fail("bad interval '" + *value + "': 100ms to 3600s, such as 1s or 500ms");
            o.interval = *ms;
            seen_interval = true;
        }
    }

    // Returns before the command is looked for, so --help and --version need neither a command nor
    // a port.
    if (o.help || o.version)
        return {o, {}};
    if (words.empty())
        return fail("no command given");
    const CommandWord* found = nullptr;
    for (const auto& c : kCommands) {
        if (c.first != words[0])
            continue;
        // The size test keeps words[1] from being read when `backup` or `program` stands alone;
        // such a line finds no row and gets the subcommand message below.
        if (c.second.empty() || (words.size() > 1 && c.second == words[1])) {
            found = &c;
            break;
        }
    }
    if (found == nullptr) {
        if (words[0] == "backup" || words[0] == "program")
            return fail("'" + words[0] + "' needs a subcommand: " +
                        (words[0] == "backup" ? "save or load" : "info, download, read or verify"));
        return fail("unknown command '" + words[0] + "'");
    }
    o.command = found->command;
    // A two-word row matches only when words[1] exists, so skipping two is within range: `program
    // download x` leaves the operand x.
    o.operands.assign(words.begin() + (found->second.empty() ? 1 : 2), words.end());
    const int n = static_cast<int>(o.operands.size());
    // `write BLOCK --raw KEY=WORD` names no KEY=VALUE.
    const int min_operands =
        o.command == Command::Write && !o.raw.empty() ? 1 : found->min_operands;
    // A negative max_operands switches the upper test off. `write motor` fails with one operand
    // against two, but passes once a --raw is given.
    if (n < min_operands || (found->max_operands >= 0 && n > found->max_operands)) {
        std::string name(found->first);
        if (!found->second.empty())
            name += " " + std::string(found->second);
        if (n < min_operands)
            return fail("'" + name + "' needs " +
                        (o.command == Command::Write  ? std::string("a block and KEY=VALUE")
                         : o.command == Command::Read ? std::string("a block")
                                                      : std::string("a file")));
        // Reached only with more operands than a limit of zero or more, so back() has an element
        // to name.
        return fail("'" + name + "' takes no more than " + std::to_string(found->max_operands) +
                    " operand(s), got '" + o.operands.back() + "'");
    }
    // From here on, an option that the command would not use is an error, so the user learns that
    // it had no effect.
    if ((seen_from || seen_to) && o.command != Command::Scan)
        return fail("--from and --to go with 'scan' only");
    // Compared only now because the two may come in either order; if one was not given, its
    // initial value in Options takes part.
    if (o.from > o.to)
        return fail("--from " + std::to_string(o.from) + " is above --to " + std::to_string(o.to));
    if (o.watch && o.command != Command::Status)
        return fail("--watch goes with 'status' only");
    // Testing watch is enough, since the check above has already tied it to 'status'.
    if (seen_interval && !o.watch)
        return fail("--interval goes with 'status --watch' only");
    if (o.verify && o.command != Command::ProgramDownload)
        return fail("--verify goes with 'program download' only");
    if (o.partial && o.command != Command::BackupLoad)
        return fail("--partial goes with 'backup load' only");
    if (o.dry_run && o.command != Command::BackupLoad)
        return fail("--dry-run goes with 'backup load' only");
    if (o.timeout && o.command != Command::Scan)
        return fail("--timeout goes with 'scan' only");
    if (!o.raw.empty() && o.command != Command::Write)
        return fail("--raw goes with 'write' only");
    if (o.command != Command::Run) {
        if (o.ports.size() > 1)
            return fail("several ports go with 'run' only");
        if (!o.ports_file.empty())
            return fail("--ports goes with 'run' only");
        if (o.keep_going)
            return fail("--keep-going goes with 'run' only");
        if (!o.record_dir.empty())
            return fail("--record goes with 'run' only");
    } else if (o.port.empty() && !o.ports_file.empty()) {
        return {o, {}};  // the ports come from the file
    }
    // 'ports' and 'keys' go without a port. A 'run' that has only --ports returned above; one with
    // both -p and --ports passes here through its first port.
    if (o.command != Command::Ports && o.command != Command::Keys && o.port.empty())
        return fail("no port given: -p PORT (ttyUSB0, ttySIM0, a device path or tcp:HOST:PORT)");
    return {o, {}};
}

// Adjacent literals join into one string, so each line carries its own \n. The text is kept by
// hand: a change to kCommands, the rates or the limits checked above has to be repeated here.
std::string usage_text() {
    return "usage: servocfg-cli [--json] ports\n"
           "       servocfg-cli [--json] keys [BLOCK]\n"
           "       servocfg-cli -p PORT [-b BAUD] [--parity none|even|odd|none2] [-a ADDRESS]\n"
           "                    [--json] COMMAND\n"
           "       servocfg-cli --help | --version\n"
           "commands (-p PORT is required for each):\n"
           "  scan [--from 1] [--to 247] [--timeout MS]\n"
           "                                      addresses that answer, with identifier and "
           "firmware\n"
           "  info                                device information\n"
           "  status [--watch [--interval 1s]]    live status (one line per sample with --watch)\n"
           "  read motor|system|pid|advanced|general|all\n"
           "  write BLOCK KEY=VALUE...            change only those keys, write, read back, "
           "compare\n"
           "  write BLOCK --raw KEY=WORD ...      write a register word as it is, unchecked\n"
           "  backup save FILE                    the four parameter blocks into a backup file\n"
           "  backup load FILE                    a backup file into the board, read back, "
           "compare\n"
           "  backup load --partial FILE          only the keys the file holds (a recipe)\n"
           "  backup load --dry-run FILE          the keys where the file and the board differ; "
           "writes nothing\n"
           "  program info                        the program the board holds\n"
           "  program download FILE [--verify]    download a program file (.uprg; - reads stdin)\n"
           "  program read FILE                   save the board's program as a program file\n"
           "  program verify FILE                 compare the board's program with a file\n"
           "  run FILE|- [--keep-going] [--record DIR]\n"
           "                                      a session: the commands of FILE (one per line,\n"
           "                                      as on this command line without -p; -a N alone\n"
           "                                      changes the address for what follows; # starts\n"
           "                                      a comment) on one open port; -p more than once\n"
           "                                      or --ports FILE runs it on each port at once\n"
           "keys [BLOCK] lists every key: caption (Chinese, English), register, range, list "
           "items.\n"
           "PORT is a name (ttyUSB0, ttySIM0) or a device path; BAUD 9600 (default), 19200, "
           "38400,\n"
           "57600 or 115200; ADDRESS 1-255 (default 1).\n"
           "PORT tcp:HOST:PORT is a line behind a serial device server in its raw mode (RTU\n"
           "frames over TCP); the server sets the line, so -b and --parity do not apply.\n"
           "exit codes: 0 done, 1 usage, 2 no or bad reply, 3 file error, 4 read-back differs\n"
           "(or the board differs from the file), 5 stopped by Ctrl-C or SIGTERM (a second one\n"
           "ends at once). Under --json an error is also a JSON object on stdout:\n"
           "{\"error\":\"...\",\"code\":N}; progress goes to stderr.\n";
}

}  // namespace cli

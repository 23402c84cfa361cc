// The command line: every command and option, read into Options, and the refusals.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::chrono_literals;
using cli::Command;

// Splits at runs of whitespace, so an empty line gives no arguments at all. There is no quoting: a
// case in these tables cannot hold an empty argument or one with a blank inside it.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The list starts at the first real argument, with no program name before it. The list dies on
// return, so whatever the tests read from the result has to be held by the result itself.
cli::ParsedArguments parse(const std::string& line) {
    const auto args = words(line);
    return cli::parse_arguments(args);
}

// Each row states every field it checks, so a row that leaves an option out pins its default: baud
// code 12, framing 0, address 1 and no JSON. Options may stand before or after the command, in
// long or short form.
TEST(Arguments, CommandsAndOptions) {
    struct Case {
        const char* line;
        Command command;
        // What is left once the command's own words are taken, in the order given: "backup save
        // f.ini" leaves just f.ini, while "read all" leaves all.
        std::vector<std::string> operands;
        std::string port;
        // A code, not the rate: 19200 is 13, 38400 is 14, 57600 is 15 and 115200 is 16.
        int baud_code;
        // The index of the parity word: none 0, even 1, odd 2, none2 3.
        int framing;
        int address;
        bool json;
    };
    const Case cases[] = {
        {"ports", Command::Ports, {}, "", 12, 0, 1, false},
        {"--json ports", Command::Ports, {}, "", 12, 0, 1, true},
        {"-p ttySIM0 info", Command::Info, {}, "ttySIM0", 12, 0, 1, false},
        {"info -p /dev/pts/3 -a 3", Command::Info, {}, "/dev/pts/3", 12, 0, 3, false},
        {"--port=ttyUSB0 --baud=115200 --parity=none2 --address=255 --json status",
         Command::Status,
         {},
         "ttyUSB0",
         16,
         3,
         255,
         true},
        {"-p x -b 19200 --parity even scan", Command::Scan, {}, "x", 13, 1, 1, false},
        {"-p x -b 38400 --parity odd read all", Command::Read, {"all"}, "x", 14, 2, 1, false},
        {"-p x -b 57600 write motor a=1 b=-2.5",
         Command::Write,
         {"motor", "a=1", "b=-2.5"},
         "x",
         15,
         0,
         1,
         false},
        {"-p x backup save f.ini", Command::BackupSave, {"f.ini"}, "x", 12, 0, 1, false},
        {"-p x backup load f.ini", Command::BackupLoad, {"f.ini"}, "x", 12, 0, 1, false},
        {"-p x program info", Command::ProgramInfo, {}, "x", 12, 0, 1, false},
        {"-p x program download p.uprg",
         Command::ProgramDownload,
         {"p.uprg"},
         "x",
         12,
         0,
         1,
         false},
        {"-a 0x10 -p x info", Command::Info, {}, "x", 12, 0, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = parse(c.line);
        // Stops the test at the first refused line, because the next line dereferences the
        // optional.
        ASSERT_TRUE(parsed.options) << parsed.error;
        const cli::Options& o = *parsed.options;
        EXPECT_EQ(o.command, c.command);
        EXPECT_EQ(o.operands, c.operands);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.baud_code, c.baud_code);
        EXPECT_EQ(o.framing_index, c.framing);
        EXPECT_EQ(o.address, c.address);
        EXPECT_EQ(o.json, c.json);
    }
}

TEST(Arguments, CommandOptions) {
    const auto scan = parse("-p x scan --from 3 --to 9");
    ASSERT_TRUE(scan.options) << scan.error;
    EXPECT_EQ(scan.options->from, 3);
    EXPECT_EQ(scan.options->to, 9);
    // Without --from and --to the scan covers 1 to 247, a narrower range than -a, which takes
    // addresses up to 255.
    const auto plain_scan = parse("-p x scan");
    EXPECT_EQ(plain_scan.options->from, 1);
    EXPECT_EQ(plain_scan.options->to, 247);

    const auto watch = parse("-p x status --watch --interval 250ms");
    ASSERT_TRUE(watch.options) << watch.error;
    EXPECT_TRUE(watch.options->watch);
    EXPECT_EQ(watch.options->interval, 250ms);
    EXPECT_EQ(parse("-p x status --watch").options->interval, 1000ms);

    const auto verify = parse("-p x program download p.uprg --verify");
    ASSERT_TRUE(verify.options) << verify.error;
    EXPECT_TRUE(verify.options->verify);
    // Help and version need neither a command nor a port. With -h even a write that names no block
    // is accepted, though it would otherwise be refused.
    EXPECT_TRUE(parse("--help").options->help);
    EXPECT_TRUE(parse("--version").options->version);
    EXPECT_TRUE(parse("-p x write -h").options->help);

    const auto timed = parse("-p x scan --timeout 50");
    ASSERT_TRUE(timed.options) << timed.error;
    EXPECT_EQ(timed.options->timeout, 50ms);
    // Left empty when not given, so a reader of the options can tell no time-out from a chosen
    // one.
    EXPECT_FALSE(plain_scan.options->timeout);
    // Both spellings add to one list in order. In --raw=run_mode=4 only the first '=' ends the
    // option's name; the second belongs to the value.
    const auto raw = parse("-p x write system --raw usart_baudrate=9 --raw=run_mode=4");
    ASSERT_TRUE(raw.options) << raw.error;  // KEY=VALUE operands are not needed then
    EXPECT_EQ(raw.options->raw, (std::vector<std::string>{"usart_baudrate=9", "run_mode=4"}));
    // An option between the command and its file does not take the file's place as operand.
    const auto dry = parse("-p x backup load --dry-run f.ini");
    ASSERT_TRUE(dry.options) << dry.error;
    EXPECT_TRUE(dry.options->dry_run);
    // keys needs no port.
    const auto keys = parse("keys pid");
    ASSERT_TRUE(keys.options) << keys.error;
    EXPECT_EQ(keys.options->command, cli::Command::Keys);
    EXPECT_FALSE(parse("program read f").options);  // every other command needs a port
    EXPECT_EQ(parse("-p x program verify f").options->command, cli::Command::ProgramVerify);
}

// A bare number counts as seconds, so "2" is 2000ms, and fractions need a point, not a comma. Both
// limits are included: 100ms and 3600s pass, 99ms and 3601s do not.
TEST(Arguments, Intervals) {
    struct Case {
        const char* text;
        // Empty means the text is refused.
        std::optional<std::chrono::milliseconds> ms;
    };
    const Case cases[] = {
        {"1s", 1000ms},
        {"500ms", 500ms},
        {"2", 2000ms},
        {"0.25s", 250ms},
        {"100ms", 100ms},
        {"99ms", {}},
        {"3600s", 3'600'000ms},
        {"3601s", {}},
        {"-1s", {}},
        {"1h", {}},
        {"", {}},
        {"ms", {}},
        {"1,5s", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::parse_interval(c.text), c.ms) << c.text;
}

TEST(Arguments, RefusalsSayWhatIsWrong) {
    struct Case {
        const char* line;
        // A fragment looked for anywhere in the error, so the wording around it may change freely.
        const char* says;
    };
    const Case cases[] = {
        {"", "no command"},
        {"-p x", "no command"},
        {"-p x frobnicate", "unknown command 'frobnicate'"},
        {"-p x backup", "save or load"},
        {"-p x program", "info, download, read or verify"},
        {"-p x backup copy f", "save or load"},
        {"info", "no port given"},
        {"-p x read", "needs a block"},
        {"-p x write motor", "needs a block and KEY=VALUE"},
        {"-p x backup save", "needs a file"},
        {"-p x read motor pid", "no more than 1"},
        {"-p x info extra", "no more than 0"},
        {"-p x -b 4800 info", "bad baud rate '4800'"},
        {"-p x -b fast info", "bad baud rate"},
        {"-p x --parity mark info", "bad parity 'mark'"},
        {"-p x -a 0 info", "bad address '0'"},
        {"-p x -a 256 info", "bad address"},
        {"-p x -a three info", "bad address"},
        {"-p x scan --from 0", "bad --from"},
        {"-p x scan --from 9 --to 3", "above --to"},
        {"-p x info --from 2", "with 'scan' only"},
        {"-p x info --watch", "with 'status' only"},
        {"-p x status --interval 1s", "'status --watch' only"},
        {"-p x status --watch --interval 10ms", "bad interval"},
        {"-p x info --verify", "with 'program download' only"},
        {"-p x --json=1 info", "takes no value"},
        {"-p x --bogus info", "unknown option '--bogus'"},
        {"-p", "needs a value"},
        {"--port= info", "needs a port name"},
        {"-p x scan --timeout 5", "bad time-out '5'"},
        {"-p x scan --timeout 10001", "bad time-out"},
        {"-p x read motor --timeout 100", "with 'scan' only"},
        {"-p x info --dry-run", "with 'backup load' only"},
        {"-p x read motor --raw a=1", "with 'write' only"},
        {"-p x write motor --raw =1", "bad --raw"},
        {"-p x write motor --raw a", "bad --raw"},
        {"-p x program read", "needs a file"},
        {"keys motor pid", "no more than 1"},
    };
    // EXPECT lets the remaining rows run after a failure; nothing here dereferences the options.
    for (const auto& c : cases) {
        const auto parsed = parse(c.line);
        EXPECT_FALSE(parsed.options) << c.line;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << c.line << ": " << parsed.error;
    }
}

// The argument is the same index that --parity is read into.
TEST(Arguments, FramingModesAreTheWindowsLineControlWords) {
    // 8 data bits; parity on (bit 3), even (bit 4), two stop bits (bit 2).
    EXPECT_EQ(cli::framing_mode(0), 0x03);
    // 0x03 + 0x08 + 0x10: eight data bits, parity on, even.
    EXPECT_EQ(cli::framing_mode(1), 0x1B);
    // 0x03 + 0x08: parity on with the even bit clear means odd.
    EXPECT_EQ(cli::framing_mode(2), 0x0B);
    // 0x03 + 0x04: no parity, two stop bits, which is none2.
    EXPECT_EQ(cli::framing_mode(3), 0x07);
}

}  // namespace

/*
 * Parses session text into commands that each carry a full set of options, and checks the stream
 * that cuts output into lines. Port, baud, framing and address start from the options of the
 * session itself; a line may change only the address, for itself or for the lines after it. One
 * bad line leaves an error naming that line and no commands at all. The line stream and
 * with_member then work on the output side, where a member is put in front of a JSON object
 * already printed.
 */
#include "cli/session_file.h"

#include <gtest/gtest.h>

#include "cli/line_stream.h"

namespace {

cli::Options base() {
    cli::Options o;
    o.port = "ttyS1";
    o.baud = 19200;
    o.baud_code = 13;
    o.framing_index = 1;
    o.address = 3;
    return o;
}

TEST(SessionFile, CommandsTakeTheSessionsPortLineAndAddress) {
    const auto file = cli::parse_session(
        "# a comment\n"
        "info\n"
        "\n"
        "  write motor 'rate_current= 2.5' \"a b\"\\ c # note\r\n"
        "-a 7 read pid\n"
        "-a 9\n"
        "status\n",
        base());
    ASSERT_EQ(file.error, "");
    ASSERT_EQ(file.commands.size(), 4u);
    EXPECT_EQ(file.commands[0].line, 2);
    EXPECT_EQ(file.commands[0].options.command, cli::Command::Info);
    EXPECT_EQ(file.commands[0].options.address, 3);
    EXPECT_EQ(file.commands[0].options.baud_code, 13);
    EXPECT_EQ(file.commands[0].options.framing_index, 1);
    EXPECT_EQ(file.commands[0].options.port, "ttyS1");
    EXPECT_EQ(file.commands[1].line, 4);
    // Quotes keep blanks inside a word, and quoted and escaped pieces that touch join up: "a b",
    // an escaped blank and c make one operand. The leading blanks, the trailing comment and the CR
    // are dropped.
    EXPECT_EQ(file.commands[1].options.operands,
              (std::vector<std::string>{"motor", "rate_current= 2.5", "a b c"}));
    EXPECT_EQ(file.commands[2].options.address, 7);  // that line's alone
    EXPECT_EQ(file.commands[3].options.address, 9);  // from the "-a 9" line on
    EXPECT_EQ(file.commands[3].line, 7);
}

TEST(SessionFile, ALineThatIsNoCommandRefusesTheWholeFile) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"info\nfrobnicate\n", "line 2: unknown command 'frobnicate'"},
        {"info\n-p ttyS2 info\n",
         "line 2: -p is the session's: give it on the command line of 'run'"},
        {"-b 9600 info\n", "line 1: -b is the session's: give it on the command line of 'run'"},
        {"--baud=9600 info\n",
         "line 1: --baud is the session's: give it on the command line of 'run'"},
        {"run other.txt\n", "line 1: a session runs no session"},
        {"write motor 'rate_current=1\n", "line 1: a ' is not closed"},
        {"-a 0\n", "line 1: bad address '0': a slave address from 1 to 255"},
        {"read\n", "line 1: 'read' needs a block"},
    };
    for (const auto& c : cases) {
        const auto file = cli::parse_session(c.text, base());
        EXPECT_EQ(file.error, c.error) << c.text;
        // The first two cases open with a valid info line; even that command must not be handed
        // on.
        EXPECT_TRUE(file.commands.empty()) << c.text;
    }
}

TEST(LineStream, HandsOnWholeLinesAndAJsonMemberInFront) {
    std::vector<std::string> lines;
    {
        // The callback writes to lines, which is declared outside this block because the stream
        // still hands on text when it is destroyed.
        cli::LineStream out([&](std::string_view line) { lines.emplace_back(line); });
        // Pieces are joined until a newline arrives, so "part" and 1 make one line. "unfinished"
        // has no newline and comes out only when the stream goes away.
        out << "{\"a\":1}\n{}\npart" << 1 << '\n' << "unfinished";
        EXPECT_EQ(lines.size(), 3u);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{}", "part1", "unfinished"}));
    // The value is inserted as it stands, so it must already be JSON: 3 for a number, quotes
    // included for a string. An empty object gets no comma, and text that is no object is returned
    // unchanged.
    EXPECT_EQ(cli::with_member("{\"a\":1}", "line", "3"), "{\"line\":3,\"a\":1}");
    EXPECT_EQ(cli::with_member("{}", "port", "\"x\""), "{\"port\":\"x\"}");
    EXPECT_EQ(cli::with_member("text", "line", "3"), "text");
}

}  // namespace

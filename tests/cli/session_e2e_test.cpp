// servocfg-cli run: a session of commands on one open port, and on several ports at once,
// against servosim; libmodbus reads the boards back with the client's port closed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/link/modbus_master.h"
#include "tests/support/program_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Board = std::map<int, std::uint16_t>;

// The parameter blocks and the general registers of the board at slave.
Board read_board(const std::string& path, int slave = 1) {
    Board board;
    Master master(path, slave);
    for (const auto& [start, count] :
         {std::pair{64, 19}, {96, 18}, {128, 13}, {160, 24}, {208, 8}}) {
        const auto words = master.read(start, count);
        for (std::size_t i = 0; i < words.size(); ++i)
            board[start + static_cast<int>(i)] = words[i];
    }
    return board;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every command kind but the live status, whose input voltages wander, and a change of address
// in the middle.
std::vector<std::string> every_kind(const TempDir& dir) {
    return {
        "info",
        "read all",
        "write motor 'rate_current=2.5' default_speed=1500 phase_1_2=2,1",
        "write general register3=-7",
        "backup save '" + dir.file("saved.ini") + "'",
        "backup load --partial '" + dir.file("recipe.ini") + "'",
        "program download '" + dir.file("p.uprg") + "' --verify",
        "program info",
        "program read '" + dir.file("back.uprg") + "'",
        "program verify '" + dir.file("p.uprg") + "'",
        "keys advanced",
        "-a 5 read system",
        "-a 5",
        "write system comm_stop_time=9",
        "info",
    };
}

void prepare(const TempDir& dir) {
    write_program(dir.file("p.uprg"), sample_program(20, 123));
    write_file(dir.file("recipe.ini"), "[MOTOR_PARA]\nmax_speed=2500\n");
}

}  // namespace

// A session gives what the same commands give one process each, and leaves the boards as they
// leave them.
TEST(Session, RunsEveryCommandAsItsOwnProcessWould) {
    const std::vector<std::string> two_boards = {"--also-address", "5:1002"};
    SimProcess by_session(two_boards);
    SimProcess by_process(two_boards);
    ASSERT_TRUE(by_session.ready() && by_process.ready());
    TempDir session_dir;
    TempDir process_dir;
    prepare(session_dir);
    prepare(process_dir);

    std::string text = "# commissioning, as a factory writes it\n\n";
    for (const std::string& line : every_kind(session_dir))
        text += line + "\n";
    write_file(session_dir.file("session.txt"), text);
    const auto session = run_cli({"-p", by_session.path(), "run", session_dir.file("session.txt")});
    ASSERT_EQ(session.code, 0) << describe(session);

    std::string out;
    std::string address = "1";
    for (const std::string& line : every_kind(process_dir)) {
        std::string error;
        // The words of the line as the session file gives them.
        std::vector<std::string> args = {"-p", by_process.path(), "-a", address};
        std::string word;
        bool quoted = false;
        for (const char c : line + " ") {
            if (c == '\'') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                if (!word.empty())
                    args.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (args.size() == 6 && args[4] == "-a") {
            address = args[5];
            continue;
        }
        const auto r = run_cli(args);
        ASSERT_EQ(r.code, 0) << line << "\n" << describe(r);
        out += r.out;
    }
    EXPECT_EQ(replaced(session.out, session_dir.path(), process_dir.path()), out);
    EXPECT_EQ(read_file(session_dir.file("saved.ini")), read_file(process_dir.file("saved.ini")));
    EXPECT_EQ(read_board(by_session.path()), read_board(by_process.path()));
    EXPECT_EQ(read_board(by_session.path(), 5), read_board(by_process.path(), 5));
    EXPECT_EQ(read_board(by_session.path()).at(68), 2500);
}

// The first command that fails ends the session with its exit code; --keep-going runs the rest
// and exits with the worst. Under --json each object names its line.
TEST(Session, AFailingCommandEndsItUnlessKeepGoing) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    write_file(dir.file("s.txt"),
               "write motor default_speed=1111\n"
               "write motor 'rate_current= -1'\n"
               "write motor max_speed=2222\n");
    const Board before = read_board(sim.path());

    const auto stopped = run_cli({"-p", sim.path(), "--json", "run", dir.file("s.txt")});
    EXPECT_EQ(stopped.code, 1) << describe(stopped);
    EXPECT_NE(stopped.out.find(R"({"line":1,"block":"motor","written":{"default_speed":"1111"})"),
              std::string::npos)
        << stopped.out;
    EXPECT_NE(stopped.out.find(R"({"line":2,"error":"bad value for rate_current: ' -1' is out of)"),
              std::string::npos)
        << stopped.out;
    EXPECT_EQ(stopped.out.find(R"("line":3)"), std::string::npos) << stopped.out;
    Board expected = before;
    expected[67] = 1111;
    EXPECT_EQ(read_board(sim.path()), expected);

    const auto going = run_cli({"-p", sim.path(), "--keep-going", "run", dir.file("s.txt")});
    EXPECT_EQ(going.code, 1) << describe(going);
    expected[68] = 2222;
    EXPECT_EQ(read_board(sim.path()), expected);

    // A line that is no command refuses the whole file before anything is sent.
    write_file(dir.file("bad.txt"), "write motor default_speed=3333\nfrobnicate\n");
    const auto bad = run_cli({"-p", sim.path(), "run", dir.file("bad.txt")});
    EXPECT_EQ(bad.code, 1) << describe(bad);
    EXPECT_NE(bad.err.find(dir.file("bad.txt") + ", line 2: unknown command 'frobnicate'"),
              std::string::npos)
        << describe(bad);
    EXPECT_EQ(read_board(sim.path()), expected);
}

// Ctrl-C ends the session as it ends a single command: the watch in flight stops, and nothing
// after it is sent.
TEST(Session, AnInterruptEndsTheSession) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    write_file(dir.file("s.txt"), "status --watch --interval 100ms\nwrite motor max_speed=1234\n");
    const Board before = read_board(sim.path());
    CliProcess cli({"-p", sim.path(), "run", dir.file("s.txt")});
    ASSERT_TRUE(cli.read_line(5s));  // the heading
    ASSERT_TRUE(cli.read_line(5s));  // a sample
    EXPECT_EQ(cli.stop(SIGINT), 5) << cli.err();
    EXPECT_EQ(read_board(sim.path()), before);
}

// Four ports at once, one of which drops every reply: the other three finish, the closing
// table names the fourth, and the exit code is its.
TEST(Session, SeveralPortsAtOnceAndOneFaultyBoard) {
    SimProcess a, b, c;
    SimProcess deaf({"--drop", "1", "--seed", "1"});
    ASSERT_TRUE(a.ready() && b.ready() && c.ready() && deaf.ready());
    TempDir dir;
    write_file(dir.file("s.txt"), "write motor default_speed=1357\ninfo\n");
    write_file(dir.file("ports.txt"),
               "# the line's other two\n" + c.path() + "\n" + deaf.path() + "\n");
    const auto r = run_cli({"-p", a.path(), "-p", b.path(), "--ports", dir.file("ports.txt"),
                            "--json", "run", dir.file("s.txt")});
    EXPECT_EQ(r.code, 2) << describe(r);
    for (const SimProcess* sim : {&a, &b, &c}) {
        EXPECT_EQ(read_board(sim->path()).at(67), 1357);
        EXPECT_NE(r.out.find(R"({"port":")" + sim->path() + R"(","line":2,"address":1,)"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(R"({"port":")" + sim->path() +
                             R"(","code":0,"done":2,"commands":2,"error":""})"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_NE(r.out.find(R"({"port":")" + deaf.path() +
                         R"(","code":2,"done":0,"commands":2,"error":"no reply from address 1)"),
              std::string::npos)
        << r.out;
    // For people, each line named by its port.
    const auto text = run_cli({"-p", a.path(), "-p", b.path(), "run", dir.file("s.txt")});
    EXPECT_EQ(text.code, 0) << describe(text);
    EXPECT_NE(text.out.find(b.path() + ": identifier   1001\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("port"), std::string::npos) << text.out;
}

// A record per board: named by its identifier, address and time, never written over.
TEST(Session, ARecordPerBoard) {
    SimProcess sim({"--id", "4242"});
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    std::filesystem::create_directory(dir.file("records"));
    write_file(dir.file("s.txt"), "write motor default_speed=1500\ninfo\n");
    for (int run = 0; run < 2; ++run) {
        const auto r =
            run_cli({"-p", sim.path(), "--record", dir.file("records"), "run", dir.file("s.txt")});
        ASSERT_EQ(r.code, 0) << describe(r);
    }
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("records")))
        records.push_back(entry.path().filename().string());
    ASSERT_EQ(records.size(), 2u);
    for (const std::string& name : records) {
        EXPECT_TRUE(name.starts_with("4242-a1-")) << name;
        const std::string text = read_file(dir.file("records/" + name));
        EXPECT_TRUE(text.starts_with(R"({"port":")" + sim.path() +
                                     R"(","address":1,"device_id":"4242","firmware":"V1.3")"))
            << text;
        EXPECT_NE(text.find(R"("command":"write motor default_speed=1500","code":0)"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(R"("before":{"motor":[)"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("after":{"motor":[)"), std::string::npos) << text;
    }
}

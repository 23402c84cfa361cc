// servocfg-cli as a script meets it: every failure names its cause and its request, --json
// errors are one object on stdout, values a field cannot hold are refused before anything is
// written, Ctrl-C stops between two requests and says what the board holds, and the commands
// a first user reaches for (keys, program read and verify, backup load --dry-run).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/link/modbus_master.h"
#include "tests/support/program_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::uint16_t>;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Failures by cause: the exit code, the words on stderr, and under --json the one object on
// stdout.
TEST(CliScripts, EveryFailureNamesItsCause) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    write_bytes(dir.file("empty.uprg"), "");
    auto big = sample_program(3);
    big[0] = 600;  // more steps than the program memory holds
    write_program(dir.file("big.uprg"), big);
    auto cut = sample_program(20);
    cut.resize(4 * 12);  // the header and 11 steps of 20
    write_program(dir.file("cut.uprg"), cut);
    write_bytes(dir.file("plain-file"), "not a port");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"time-out names the request",
         {"-p", sim.path(), "-a", "9", "read", "system"},
         2,
         "no reply from address 9 within 1 s to read 96..113 (system)"},
        {"no such device",
         {"-p", dir.file("ttyNOTHERE"), "info"},
         2,
         "cannot open port " + dir.file("ttyNOTHERE") + ": no such device"},
        {"not a serial device",
         {"-p", dir.file("plain-file"), "info"},
         2,
         "cannot open port " + dir.file("plain-file") + ": not a serial device"},
        {"empty program file",
         {"-p", sim.path(), "program", "download", dir.file("empty.uprg")},
         3,
         "cannot load program file " + dir.file("empty.uprg") + ": it is empty"},
        {"too many steps",
         {"-p", sim.path(), "program", "download", dir.file("big.uprg")},
         3,
         "it names 600 steps, more than 511"},
        {"a file cut short",
         {"-p", sim.path(), "program", "download", dir.file("cut.uprg")},
         3,
         "it ends before step 12 of 20"},
        {"a program file that does not open",
         {"-p", sim.path(), "program", "verify", dir.file("none.uprg")},
         3,
         "cannot open it: No such file or directory"},
        {"a list value beyond the items",
         {"-p", sim.path(), "write", "system", "usart_baudrate=9"},
         1,
         "bad value for usart_baudrate: '9' is not an item of the list: 0 to 4"},
        {"the run mode beyond both languages' lists",
         {"-p", sim.path(), "write", "system", "run_mode=99"},
         1,
         "'99' is not an item of the list: 0 to 5"},
        {"a negative unsigned current",
         {"-p", sim.path(), "write", "motor", "rate_current=-1"},
         1,
         "bad value for rate_current: '-1' is out of range: 0.00 to 655.35"},
        {"a raw word that is no word",
         {"-p", sim.path(), "write", "system", "--raw", "usart_baudrate=70000"},
         1,
         "'70000' is not a 16-bit word (0 to 65535)"},
        {"--timeout goes with scan",
         {"-p", sim.path(), "--timeout", "50", "info"},
         1,
         "--timeout goes with 'scan' only"},
        {"the port is required", {"info"}, 1, "no port given: -p PORT"},
    };
    const Words system_before = Master(sim.path()).read(96, 18);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = run_cli(c.args);
        EXPECT_EQ(plain.code, c.code) << describe(plain);
        EXPECT_NE(plain.err.find(c.says), std::string::npos) << describe(plain);

        auto args = c.args;
        args.insert(args.begin(), "--json");
        const auto json = run_cli(args);
        EXPECT_EQ(json.code, c.code) << describe(json);
        EXPECT_TRUE(json.out.starts_with(R"({"error":")")) << describe(json);
        EXPECT_TRUE(json.out.ends_with(R"(","code":)" + std::to_string(c.code) + "}\n"))
            << describe(json);
        EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << describe(json);
    }
    // Nothing refused reached the board.
    EXPECT_EQ(Master(sim.path()).read(96, 18), system_before);
}

// A port another program holds, and one the user may not open.
TEST(CliScripts, APortThatIsBusyOrForbiddenSaysSo) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    CliProcess watch({"-p", sim.path(), "status", "--watch", "--interval", "200ms"});
    ASSERT_TRUE(watch.read_line(5s)) << watch.err();  // the heading: the port is held
    const auto busy = run_cli({"-p", sim.path(), "info"});
    EXPECT_EQ(busy.code, 2) << describe(busy);
    EXPECT_NE(busy.err.find(": busy: another program holds it"), std::string::npos)
        << describe(busy);
    EXPECT_EQ(watch.stop(SIGINT), 0) << watch.err();

    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "the permission case needs root to run the client as another user";
    // As an unprivileged user: the pseudo-terminal is the root's, not theirs.
    ASSERT_EQ(::chmod(sim.path().c_str(), 0660), 0);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                cli_path() + "' -p '" + sim.path() + "' info 2> '" +
                                dir.file("err") + "'; echo \\$? > '" + dir.file("code") + "'";
    ASSERT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("code")), "2\n") << read_file(dir.file("err"));
    EXPECT_NE(read_file(dir.file("err")).find("permission denied on "), std::string::npos)
        << read_file(dir.file("err"));
    EXPECT_NE(read_file(dir.file("err")).find("only members of the group"), std::string::npos)
        << read_file(dir.file("err"));
}

// --raw writes a word on purpose that the checked form refuses; the read-back shows it.
TEST(CliScripts, ARawWordIsWrittenAsItIs) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    const Words before = Master(sim.path()).read(96, 18);
    const auto r = run_cli({"-p", sim.path(), "--json", "write", "system", "--raw",
                            "usart_baudrate=9", "--raw", "run_mode=0x63"});
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_TRUE(
        r.out.starts_with(R"({"block":"system","written":{"usart_baudrate":"9","run_mode":"99"},)"))
        << r.out;
    Words expected = before;
    expected[105 - 96] = 9;
    expected[110 - 96] = 99;
    EXPECT_EQ(Master(sim.path()).read(96, 18), expected);
}

// File names that are not UTF-8 come out escaped: stdout stays valid UTF-8 and valid JSON.
TEST(CliScripts, AFileNameThatIsNotUtf8IsEscaped) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    const std::string path = dir.file("board\xFF\xFE.ini");
    const auto r = run_cli({"-p", sim.path(), "--json", "backup", "save", path});
    ASSERT_EQ(r.code, 0) << describe(r);
    EXPECT_NE(r.out.find(R"(board\\xFF\\xFE.ini","address":1})"), std::string::npos) << r.out;
    EXPECT_TRUE(read_file(path).starts_with("["));
    const auto refused = run_cli({"-p", sim.path(), "backup", "load", dir.file("no\xC3.ini")});
    EXPECT_EQ(refused.code, 3);
    EXPECT_NE(refused.err.find("no\\xC3.ini"), std::string::npos) << describe(refused);
}

TEST(CliScripts, KeysListsEveryKeyWithItsCaptionRangeAndItems) {
    const auto motor = run_cli({"keys", "motor"});
    ASSERT_EQ(motor.code, 0) << describe(motor);
    EXPECT_TRUE(motor.out.starts_with("block  key"));
    for (const char* row : {"rate_current", "0.00 to 655.35", "额定电流", "phase_1_2"})
        EXPECT_NE(motor.out.find(row), std::string::npos) << row << "\n" << motor.out;
    const auto system = run_cli({"--json", "keys", "system"});
    ASSERT_EQ(system.code, 0) << describe(system);
    EXPECT_NE(system.out.find(R"("key":"usart_baudrate","register":"105",)"), std::string::npos)
        << system.out;
    EXPECT_NE(system.out.find(R"("items_en":["9600","19200","38400","57600","115200"])"),
              std::string::npos)
        << system.out;
    const auto all = run_cli({"keys"});
    for (const char* block : {"\nmotor ", "\nsystem ", "\npid ", "\nadvanced ", "\ngeneral "})
        EXPECT_NE(all.out.find(block), std::string::npos) << block;
    EXPECT_EQ(run_cli({"keys", "nothing"}).code, 1);
}

// The board's program saved as a file is the program downloaded; verify compares without
// writing and names the first word that differs.
TEST(CliScripts, ProgramReadAndVerify) {
    TempDir dir;
    const auto program = sample_program(20, 123);
    write_program(dir.file("p.uprg"), program);
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(run_cli({"-p", sim.path(), "program", "download", dir.file("p.uprg")}).code, 0);

    const auto read = run_cli({"-p", sim.path(), "program", "read", dir.file("back.uprg")});
    ASSERT_EQ(read.code, 0) << describe(read);
    EXPECT_EQ(read.out, "saved the program of address 1 (version 1.23, 20 steps) to " +
                            dir.file("back.uprg") + "\n");
    EXPECT_EQ(read_file(dir.file("back.uprg")), read_file(dir.file("p.uprg")));

    const auto same =
        run_cli({"-p", sim.path(), "--json", "program", "verify", dir.file("p.uprg")});
    EXPECT_EQ(same.code, 0) << describe(same);
    EXPECT_EQ(same.out, R"({"file":")" + dir.file("p.uprg") +
                            R"(","address":1,"same":true})"
                            "\n");
    auto other = program;
    other[4 * 9 + 2] ^= 0x10;  // step 9, word 2
    write_program(dir.file("other.uprg"), other);
    const auto differs = run_cli({"-p", sim.path(), "program", "verify", dir.file("other.uprg")});
    EXPECT_EQ(differs.code, 4) << describe(differs);
    EXPECT_NE(
        differs.err.find("differs from " + dir.file("other.uprg") + " at 0x0803C098 (record 9)"),
        std::string::npos)
        << describe(differs);
}

// A dry run shows the keys where the file and the board differ and writes nothing.
TEST(CliScripts, BackupLoadDryRunShowsTheDifferencesOnly) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    ASSERT_EQ(run_cli({"-p", sim.path(), "backup", "save", dir.file("b.ini")}).code, 0);
    const auto same = run_cli({"-p", sim.path(), "backup", "load", "--dry-run", dir.file("b.ini")});
    EXPECT_EQ(same.code, 0) << describe(same);
    EXPECT_NE(same.out.find("nothing would be written"), std::string::npos) << same.out;
    {
        Master board(sim.path());
        ASSERT_TRUE(board.write(67, {1234}));   // motor default_speed
        ASSERT_TRUE(board.write(162, {0, 5}));  // pid speed_pi_i
    }
    const auto changed = [&] {
        Master board(sim.path());
        std::vector<Words> blocks;
        for (const auto& [start, count] : {std::pair{64, 19}, {96, 18}, {128, 13}, {160, 24}})
            blocks.push_back(board.read(start, count));
        return blocks;
    }();
    const auto dry =
        run_cli({"-p", sim.path(), "--json", "backup", "load", "--dry-run", dir.file("b.ini")});
    EXPECT_EQ(dry.code, 4) << describe(dry);
    EXPECT_NE(dry.out.find(R"("differences":[{"block":"motor","key":"default_speed","file":")"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find(R"("board":"1234"},{"block":"pid","key":"speed_pi_i",)"),
              std::string::npos)
        << dry.out;
    // The object and its two differences: nothing else differs.
    EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '{'), 3) << dry.out;
    // Nothing was written.
    Master board(sim.path());
    std::vector<Words> after;
    for (const auto& [start, count] : {std::pair{64, 19}, {96, 18}, {128, 13}, {160, 24}})
        after.push_back(board.read(start, count));
    EXPECT_EQ(after, changed);
}

// Ctrl-C at chunk k: the chunk in flight ends, the next does not go out, and the client says
// how many chunks the board acknowledged, with its own exit code. A second Ctrl-C ends it at
// once.
TEST(CliScripts, CtrlCStopsADownloadBetweenChunksAndSaysWhatTheBoardHolds) {
    TempDir dir;
    write_program(dir.file("p.uprg"), sample_program(100));  // 101 records: 13 chunks
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    {
        CliProcess download({"-p", sim.path(), "program", "download", dir.file("p.uprg")});
        for (int chunk = 1; chunk <= 3; ++chunk)
            ASSERT_TRUE(download.read_err_line(5s)) << download.err();
        ::kill(download.pid(), SIGINT);
        const int code = download.wait_exit(10s);
        EXPECT_EQ(code, 5) << download.err();
        // Three chunks were shown; the fourth may have been in flight and ended.
        const bool three = download.err().find("chunks acknowledged 3 of 13") != std::string::npos;
        const bool four = download.err().find("chunks acknowledged 4 of 13") != std::string::npos;
        EXPECT_TRUE(three || four) << download.err();
        EXPECT_NE(download.err().find("servocfg-cli: interrupted; chunks acknowledged"),
                  std::string::npos)
            << download.err();
        EXPECT_NE(download.err().find("the board holds a partial program"), std::string::npos);
    }
    {
        // A second signal does not wait for the request in flight to end.
        SimProcess silent({"--seed", "1"});
        ASSERT_TRUE(silent.ready());
        ASSERT_EQ(::kill(silent.pid(), SIGSTOP), 0);
        CliProcess reading({"-p", silent.path(), "read", "all"});
        std::this_thread::sleep_for(200ms);
        ::kill(reading.pid(), SIGINT);
        std::this_thread::sleep_for(100ms);
        ::kill(reading.pid(), SIGINT);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(reading.wait_exit(10s), 5) << reading.err();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        EXPECT_NE(reading.err().find("stopped at once"), std::string::npos) << reading.err();
        ASSERT_EQ(::kill(silent.pid(), SIGCONT), 0);
    }
}

}  // namespace

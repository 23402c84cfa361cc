// servocfg-cli as a program against servosim on a pseudo-terminal: the parameter commands,
// their exit codes and their JSON, with libmodbus as the independent peer that sets and reads the
// board while the CLI's port is closed, and the window's core saving the same board for
// comparison. The search, the user program and the watch are in cli_program_e2e_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/link/core_on_simulator.h"
#include "tests/link/modbus_master.h"
#include "tests/support/program_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::uint16_t>;

// The four parameter blocks, as (start, count).
constexpr std::pair<int, int> kBlocks[] = {{64, 19}, {96, 18}, {128, 13}, {160, 24}};

std::vector<Words> read_blocks(const std::string& path) {
    Master board(path);
    std::vector<Words> blocks;
    for (const auto& [start, count] : kBlocks)
        blocks.push_back(board.read(start, count));
    return blocks;
}

// Registers a board can hold that the defaults do not: gains whose text stands for many raw
// values, a negative travel, an unusual phase order, list values beyond the window's lists.
void set_unusual_values(const std::string& path) {
    Master board(path);
    ASSERT_TRUE(board.write(160, {0x0000, 0x0147, 0x0001, 0x7FFF}));
    ASSERT_TRUE(board.write(129, {0xFFFF, 0xFF38}));
    ASSERT_TRUE(board.write(77, {0x0403, 0x0201, 0x0605}));
    ASSERT_TRUE(board.write(110, {9}));
    ASSERT_TRUE(board.write(66, {123}));
}

TEST(Cli, PortsInfoAndStatus) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + sim.runtime_dir()};

    const auto ports = run_cli({"--json", "ports"}, env);
    EXPECT_EQ(ports.code, 0) << describe(ports);
    EXPECT_NE(
        ports.out.find(R"({"name":")" + sim.name() + R"(","description":"Simulated servo board"})"),
        std::string::npos)
        << ports.out;
    const auto table = run_cli({"ports"}, env);
    EXPECT_NE(table.out.find(sim.name() + "  Simulated servo board\n"), std::string::npos)
        << table.out;

    // By the published name, as the window's port list offers it.
    const auto info = run_cli({"-p", sim.name(), "--json", "info"}, env);
    EXPECT_EQ(info.code, 0) << describe(info);
    EXPECT_EQ(info.out,
              R"({"address":1,"identifier":"1001","firmware":"V1.3","max_current":"5.00"})"
              "\n");
    const auto people = run_cli({"-p", sim.path(), "info"});
    EXPECT_EQ(people.out, "identifier   1001\nfirmware     V1.3\nmax_current  5.00\n");

    const auto status = run_cli({"-p", sim.path(), "--json", "status"});
    EXPECT_EQ(status.code, 0) << describe(status);
    EXPECT_TRUE(status.out.starts_with(R"({"address":1,"current":"0.00","speed":"0",)"))
        << status.out;
    EXPECT_NE(status.out.find(R"("fault":"none")"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find(R"("temperature":")"), std::string::npos) << status.out;
    EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 1);
}

TEST(Cli, ExitCodesAndPlainWordErrors) {
    SimProcess sim;
    SimProcess refusing({"--exception", "1", "--seed", "1"});
    ASSERT_TRUE(sim.ready() && refusing.ready());
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"frobnicate"}, 1, "unknown command 'frobnicate'"},
        {{"-p", sim.path(), "-b", "4800", "info"}, 1, "bad baud rate"},
        {{"-p", sim.path(), "write", "motor", "rate_current=abc"},
         1,
         "bad value for rate_current: 'abc' is not a valid floating point value"},
        {{"-p", sim.path(), "write", "motor", "nonsense=1"}, 1, "no key 'nonsense' in block motor"},
        {{"-p", sim.path(), "read", "everything"}, 1, "no block 'everything'"},
        {{"-p", sim.path(), "-a", "9", "info"}, 2, "no reply from address 9 within 1 s"},
        {{"-p", refusing.path(), "info"}, 2, "exception 04 (slave device failure) for read 0..4"},
        {{"-p", refusing.path(), "read", "motor"},
         2,
         "exception 04 (slave device failure) for read 64..82"},
        {{"-p", dir.file("no-such-port"), "info"}, 2, "cannot open port"},
        {{"-p", sim.path(), "backup", "load", dir.file("missing.ini")}, 3, "cannot load"},
        {{"-p", sim.path(), "backup", "save", dir.file("no/such/dir/b.ini")},
         3,
         "Unable to write to"},
        {{"-p", sim.path(), "program", "download", dir.file("missing.uprg")},
         3,
         "cannot load program file"},
    };
    for (const auto& c : cases) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << describe(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << describe(r);
        EXPECT_TRUE(r.code != 2 || r.out.empty()) << describe(r);
    }
}

// Only the registers of the keys named change; every other word of the block, gains whose
// text stands for many raw values included, goes back exactly as it was read.
TEST(Cli, WriteChangesOnlyTheNamedKeys) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    set_unusual_values(sim.path());
    const auto before = read_blocks(sim.path());

    // Shown as the pages show them: a gain of raw 327/32768 reads 0.010.
    const auto pid_read = run_cli({"-p", sim.path(), "--json", "read", "pid"});
    EXPECT_EQ(pid_read.code, 0) << describe(pid_read);
    EXPECT_TRUE(pid_read.out.starts_with(
        R"({"pid":{"speed_pi_p":"0.010","speed_pi_i":"3.000","speed_pi_d":)"))
        << pid_read.out;
    const auto all = run_cli({"-p", sim.path(), "--json", "read", "all"});
    EXPECT_EQ(all.code, 0) << describe(all);
    for (const char* block : {R"({"motor":{"rate_current":)", R"(},"system":{)", R"(},"pid":{)",
                              R"(},"advanced":{"position_reset_type":"0","position_rang":"-200",)",
                              R"(},"general":{"register1":"0",)"}) {
        EXPECT_NE(all.out.find(block), std::string::npos) << block << "\n" << all.out;
    }

    const auto motor = run_cli({"-p", sim.path(), "--json", "write", "motor", "default_speed=1500",
                                "rate_current=2.5", "phase_1_2=4,3"});
    ASSERT_EQ(motor.code, 0) << describe(motor);
    EXPECT_TRUE(motor.out.starts_with(
        R"({"block":"motor","written":{"default_speed":"1500","rate_current":"2.50",)"
        R"("phase_1_2":"4,3"},"values":{"rate_current":"2.50","max_load_current":)"))
        << motor.out;
    const auto pid = run_cli({"-p", sim.path(), "write", "pid", "d_pi_i=0.5"});
    ASSERT_EQ(pid.code, 0) << describe(pid);
    EXPECT_NE(pid.out.find("d_pi_i         0.500  (written)\n"), std::string::npos) << pid.out;

    auto expected = before;
    expected[0][64 - 64] = 250;
    expected[0][67 - 64] = 1500;
    expected[0][77 - 64] = 0x0304;  // first digit in the low byte
    expected[3][168 - 160] = 0;
    expected[3][169 - 160] = 16384;
    EXPECT_EQ(read_blocks(sim.path()), expected);
}

// Noise before every reply: each read and write, its read-back included, is answered.
TEST(Cli, RepliesBehindNoiseAreTaken) {
    SimProcess sim({"--seed", "3", "--garbage", "1"});
    ASSERT_TRUE(sim.ready());
    for (int i = 0; i < 3; ++i) {
        const auto read = run_cli({"-p", sim.path(), "read", "motor"});
        EXPECT_EQ(read.code, 0) << describe(read);
        const auto write =
            run_cli({"-p", sim.path(), "write", "general", "register1=" + std::to_string(i + 10)});
        EXPECT_EQ(write.code, 0) << describe(write);
    }
}

// The window's core reads the four pages and saves them; the CLI's file is the same, byte for
// byte. Then a changed board is restored by loading the file, which saves back the same again.
TEST(Cli, BackupSaveIsTheWindowsFileAndLoadRestoresTheBoard) {
    CoreOnSimulator window({});
    ASSERT_TRUE(window.ready());
    Tmainform& core = window.main();
    core.port_settings().Button5Click();  // closed: the port is exclusive
    const std::string path = window.sim().path();
    set_unusual_values(path);
    const auto original = read_blocks(path);

    TempDir dir;
    const std::string cli_file = dir.file("cli.ini");
    const auto saved = run_cli({"-p", path, "--json", "backup", "save", cli_file});
    ASSERT_EQ(saved.code, 0) << describe(saved);
    EXPECT_EQ(saved.out, R"({"file":")" + cli_file +
                             R"(","address":1})"
                             "\n");

    core.port_settings().Button5Click();
    ASSERT_EQ(window.context().usart.port_open, 1);
    auto& pages = core.parameter_pages();
    EXPECT_EQ(window.exchange([&] { pages.motor.Button9Click(); }), Outcome::Stored);
    EXPECT_EQ(window.exchange([&] { pages.system.Button11Click(); }), Outcome::Stored);
    EXPECT_EQ(window.exchange([&] { pages.pid.Button13Clickk(); }), Outcome::Stored);
    EXPECT_EQ(window.exchange([&] { pages.advanced.Button18Click(); }), Outcome::Stored);
    const std::string window_file = dir.file("window.ini");
    window.form().answer_save(window_file);
    core.N5Click();
    core.port_settings().Button5Click();
    ASSERT_FALSE(read_file(window_file).empty());
    EXPECT_EQ(read_file(cli_file), read_file(window_file));

    {
        Master board(path);
        ASSERT_TRUE(board.write(64, Words(19, 7)));
        ASSERT_TRUE(board.write(160, Words(24, 9)));
        ASSERT_TRUE(board.write(129, {1, 2}));
    }
    ASSERT_NE(read_blocks(path), original);
    const auto loaded = run_cli({"-p", path, "--json", "backup", "load", cli_file});
    ASSERT_EQ(loaded.code, 0) << describe(loaded);
    EXPECT_EQ(loaded.out, R"({"file":")" + cli_file +
                              R"(","address":1,"blocks":["motor","system","pid","advanced"]})"
                              "\n");
    EXPECT_EQ(read_blocks(path), original);

    const std::string again = dir.file("again.ini");
    ASSERT_EQ(run_cli({"-p", path, "backup", "save", again}).code, 0);
    EXPECT_EQ(read_file(again), read_file(cli_file));
}

// A key named on the command line is converted from its value even when the board's value
// shows as the same text: boards that started different end with the same words.
TEST(Cli, ANamedKeyIsAlwaysConverted) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    for (const std::uint16_t raw : {330, 327, 0}) {
        SCOPED_TRACE(raw);
        {
            Master board(sim.path());
            ASSERT_TRUE(board.write(162, {0, raw}));
        }
        const auto r = run_cli({"-p", sim.path(), "write", "pid", "speed_pi_i=0.010"});
        ASSERT_EQ(r.code, 0) << describe(r);
        EXPECT_NE(r.out.find("speed_pi_i     0.010  (written)\n"), std::string::npos) << r.out;
        EXPECT_EQ(Master(sim.path()).read(162, 2), (Words{0, 327}));
    }
}

// A backup file that is not whole, gives a key twice or phase digits that are no order is
// refused before anything is sent, and the board keeps what it holds; a file with a byte-order mark
// loads; --partial applies only the keys a file holds and leaves every other register as the board
// holds it.
TEST(Cli, BackupLoadTakesAWholeFileOrNothing) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    set_unusual_values(sim.path());
    TempDir dir;
    const std::string saved = dir.file("saved.ini");
    ASSERT_EQ(run_cli({"-p", sim.path(), "backup", "save", saved}).code, 0);
    const std::string text = read_file(saved);
    const auto before = read_blocks(sim.path());
    const auto replaced = [&](const std::string& key, const std::string& value) {
        std::string changed = text;
        const auto at = changed.find("\n" + key + "=") + key.size() + 2;
        changed.replace(at, changed.find('\n', at) - at, value);
        return changed;
    };
    struct Case {
        const char* name;
        std::string file;
        const char* says;
    };
    const Case refused[] = {
        {"cut", text.substr(0, 300), "Missing key [MOTOR_PARA]"},
        {"no motor section", text.substr(text.find("[SYSTERM_PARA]")),
         "Missing key [MOTOR_PARA] rate_current"},
        {"a decimal", replaced("rate_current", "2.5"),
         "[MOTOR_PARA] rate_current is not an integer: \"2.5\""},
        {"an empty value", replaced("device_add", ""),
         "[SYSTERM_PARA] device_add is not an integer"},
        {"a key twice", text + "[motor_para]\nDefault_Speed=1234\n",
         "Key [MOTOR_PARA] default_speed is given twice: lines 5 and 80"},
        {"phase digits that repeat", replaced("phase_1_2", "257"),
         "[MOTOR_PARA] phase_1_2, phase_3_4, phase_5_6 give the phase order 1,1,1,2,5,6, which "
         "is not six different digits 1 to 6"},
        {"a phase digit 0", replaced("phase_1_2", "2"),
         "[MOTOR_PARA] phase_1_2, phase_3_4, phase_5_6 give the phase order 0,2,1,2,5,6, which "
         "is not six different digits 1 to 6"},
        {"a value below a word", replaced("rate_current", "-1"),
         "[MOTOR_PARA] rate_current is out of range: -1 (0 to 65535)"},
        {"a value above a word", replaced("max_speed", "$FFFFFFFF"),
         "[MOTOR_PARA] max_speed is out of range: $FFFFFFFF (0 to 65535)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("refused.ini");
        write_file(path, c.file);
        const auto r = run_cli({"-p", sim.path(), "backup", "load", path});
        EXPECT_EQ(r.code, 3) << describe(r);
        EXPECT_NE(r.err.find("cannot load " + path + ": " + c.says), std::string::npos)
            << describe(r);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_blocks(sim.path()), before);
    }

    // A partial file's phase key beside the two the board holds (3,4 / 1,2 / 5,6).
    write_file(dir.file("phase.ini"), "[MOTOR_PARA]\nmax_speed=2500\nphase_3_4=1027\n");
    const auto phase =
        run_cli({"-p", sim.path(), "backup", "load", "--partial", dir.file("phase.ini")});
    EXPECT_EQ(phase.code, 3) << describe(phase);
    EXPECT_NE(phase.err.find("[MOTOR_PARA] phase_3_4 with the board's phase_1_2, phase_5_6 give "
                             "the phase order 3,4,4,3,5,6"),
              std::string::npos)
        << describe(phase);
    EXPECT_EQ(read_blocks(sim.path()), before);

    write_file(dir.file("bom.ini"), "\xEF\xBB\xBF" + replaced("default_speed", "1234"));
    const auto bom = run_cli({"-p", sim.path(), "backup", "load", dir.file("bom.ini")});
    ASSERT_EQ(bom.code, 0) << describe(bom);
    auto expected = before;
    expected[0][67 - 64] = 1234;
    EXPECT_EQ(read_blocks(sim.path()), expected);

    write_file(dir.file("recipe.ini"),
               "[MOTOR_PARA]\nmax_speed=2500\n[PID_PARA]\nspeed_pi_i_l=100\n");
    const auto partial =
        run_cli({"-p", sim.path(), "backup", "load", "--partial", dir.file("recipe.ini")});
    ASSERT_EQ(partial.code, 0) << describe(partial);
    EXPECT_EQ(partial.out, "applied max_speed, speed_pi_i_l from " + dir.file("recipe.ini") +
                               " to address 1 (motor, pid written and read back)\n");
    expected[0][68 - 64] = 2500;
    expected[3][163 - 160] = 100;
    EXPECT_EQ(read_blocks(sim.path()), expected);
    // Without --partial the same recipe is refused.
    EXPECT_EQ(run_cli({"-p", sim.path(), "backup", "load", dir.file("recipe.ini")}).code, 3);
}

// Every spelling of a value reaches the board as the words its field holds, or not at all:
// the client, the window and the backup file follow one rule.
TEST(Cli, AValueIsStoredOnlyAsTheWordsItsFieldHolds) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    struct Case {
        const char* block;
        const char* assignment;
        std::vector<std::pair<int, std::uint16_t>> words;  // empty: refused
        const char* says;                                  // for a refusal
    };
    const Case cases[] = {
        {"motor", "rate_current= -1", {}, "' -1' is out of range: 0.00 to 655.35"},
        {"motor", "rate_current=-1 ", {}, "'-1 ' is out of range: 0.00 to 655.35"},
        {"motor", "rate_current=-0.001", {}, "is out of range: 0.00 to 655.35"},
        {"motor", "max_speed=$FFFFFFFF", {}, "'$FFFFFFFF' is out of range: 0 to 65535"},
        {"motor", "max_speed=65536", {}, "'65536' is out of range: 0 to 65535"},
        {"general", "register1=+40000", {}, "'+40000' is out of range: -32768 to 32767"},
        {"general", "register1=0x9C40", {}, "'0x9C40' is out of range: -32768 to 32767"},
        {"pid", "speed_pi_p= -1", {}, "' -1' is out of range: 0.000 to 131071.999"},
        {"advanced", "position_rang=$FFFFFFFF", {}, "out of range: -2147483648 to 2147483647"},
        {"motor", "speed_control_style=2", {}, "'2' is not an item of the list: 0 to 1"},
        {"motor", "position_adj=2", {}, "'2' is not 0 or 1"},
        {"motor", "phase_1_2=1,3", {}, "the phase keys do not make an order"},
        {"motor", "rate_current= 655.35", {{64, 65535}}, ""},
        {"motor", "max_speed=$FFFF", {{68, 65535}}, ""},
        {"motor", "decelerateion_ratio=3.5", {{66, 35}}, ""},
        {"general", "register1=-25536", {{208, 40000}}, ""},
        {"pid", "speed_pi_p=131071", {{160, 65535}, {161, 32768}}, ""},
        {"advanced", "position_rang=-2", {{129, 65535}, {130, 65534}}, ""},
        {"motor", "speed_control_style=0x1", {{76, 1}}, ""},
        {"motor", "phase_1_2=2,1", {{77, 0x0102}}, ""},
    };
    // The parameter blocks and the general registers, register by register.
    const auto board = [&] {
        std::map<int, std::uint16_t> words;
        Master master(sim.path());
        for (const auto& [start, count] :
             {std::pair{64, 19}, {96, 18}, {128, 13}, {160, 24}, {208, 8}}) {
            const Words read = master.read(start, count);
            for (std::size_t i = 0; i < read.size(); ++i)
                words[start + static_cast<int>(i)] = read[i];
        }
        return words;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        auto expected = board();
        ASSERT_EQ(expected.size(), 82u);
        const auto r = run_cli({"-p", sim.path(), "write", c.block, c.assignment});
        if (c.words.empty()) {
            EXPECT_EQ(r.code, 1) << describe(r);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << describe(r);
        } else {
            EXPECT_EQ(r.code, 0) << describe(r);
            for (const auto& [address, word] : c.words)
                expected[address] = word;
        }
        EXPECT_EQ(board(), expected);
    }
}

// A backup that fills every block it touches needs nothing of the board: its load starts
// writing at once. A recipe that leaves registers out reads the board first, so that they go
// back as the board holds them.
TEST(Cli, OnlyABackupThatLeavesRegistersOutReadsTheBoardFirst) {
    TempDir dir;
    SimProcess sim({"--verbose"});
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(run_cli({"-p", sim.path(), "backup", "save", dir.file("whole.ini")}).code, 0);
    write_file(dir.file("recipe.ini"), "[MOTOR_PARA]\nmax_speed=2500\n");
    const struct {
        const char* file;
        std::vector<std::string> options;
        const char* first_request;
    } cases[] = {
        {"whole.ini", {}, "<- 01 10 00 40"},
        {"recipe.ini", {"--partial"}, "<- 01 03 00 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::size_t logged = sim.stderr_text().size();
        std::vector<std::string> args{"-p", sim.path(), "backup", "load"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file(c.file));
        const auto load = run_cli(args);
        ASSERT_EQ(load.code, 0) << describe(load);
        const std::string log = sim.stderr_text().substr(logged);
        const auto first = log.find("<- ");
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.substr(first, std::string(c.first_request).size()), c.first_request) << log;
    }
}

}  // namespace

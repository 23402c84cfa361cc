// servocfg-cli as a program against servosim: the search for boards, the user program
// (download, read, verify, from a pipe), and the commands that run until stopped (status
// --watch), with their exit codes and what they print. The parameter commands are in
// cli_e2e_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/link/modbus_master.h"
#include "tests/support/program_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(Cli, ScanFindsTwoBoardsOnOneLine) {
    SimProcess sim({"--address", "2", "--also-address", "5"});
    ASSERT_TRUE(sim.ready());
    const auto scan = run_cli({"-p", sim.path(), "--json", "scan", "--from", "1", "--to", "6"});
    EXPECT_EQ(scan.code, 0) << describe(scan);
    EXPECT_EQ(scan.out, R"({"boards":[{"address":2,"identifier":"1001","firmware":"V1.3"},)"
                        R"({"address":5,"identifier":"1001","firmware":"V1.3"}]})"
                        "\n");
    // Each address as it is tried, on stderr.
    std::string tried;
    for (int a = 1; a <= 6; ++a)
        tried += "trying address " + std::to_string(a) + "\n";
    EXPECT_EQ(scan.err, tried);
    const auto table = run_cli({"-p", sim.path(), "scan", "--from", "4", "--to", "5"});
    EXPECT_EQ(table.out, "address  identifier  firmware\n5        1001        V1.3\n");
    const auto none = run_cli({"-p", sim.path(), "scan", "--from", "6", "--to", "7"});
    EXPECT_EQ(none.code, 2) << describe(none);
    EXPECT_NE(none.err.find("no board answered at addresses 6..7"), std::string::npos);
}

// Each address waits as long as a probe of the window's search on the line (its time-out
// grows with the line's character time), unless --timeout says otherwise.
TEST(Cli, ScanWaitsThePlansTimeoutForTheLine) {
    SimProcess sim({"--address", "3"});
    ASSERT_TRUE(sim.ready());
    struct Case {
        std::vector<std::string> line;
        std::vector<std::string> scan_options;
        const char* each;
    };
    const Case cases[] = {
        {{}, {}, "within 190 ms each"},  // 9600 8N1
        {{"-b", "9600", "--parity", "even"}, {}, "within 200 ms each"},
        {{"-b", "57600"}, {}, "within 110 ms each"},
        {{"-b", "115200"}, {}, "within 100 ms each"},
        {{"-b", "115200"}, {"--timeout", "50"}, "within 50 ms each"},
    };
    const auto scan = [&](const Case& c, const std::string& from) {
        std::vector<std::string> args{"-p", sim.path(), "--json"};
        args.insert(args.end(), c.line.begin(), c.line.end());
        args.insert(args.end(), {"scan", "--from", from, "--to", "4"});
        args.insert(args.end(), c.scan_options.begin(), c.scan_options.end());
        return run_cli(args);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.each);
        const auto found = scan(c, "2");
        EXPECT_EQ(found.code, 0) << describe(found);
        EXPECT_EQ(found.out, R"({"boards":[{"address":3,"identifier":"1001","firmware":"V1.3"}]})"
                             "\n")
            << describe(found);
        const auto none = scan(c, "4");
        EXPECT_EQ(none.code, 2) << describe(none);
        EXPECT_NE(none.err.find(std::string("no board answered at addresses 4..4 ") + c.each),
                  std::string::npos)
            << describe(none);
    }

    // A board that answers 400 ms late is past the plan's 100 ms at 115200, and not past a
    // second given with --timeout.
    SimProcess late({"--address", "3", "--delay-ms", "400"});
    ASSERT_TRUE(late.ready());
    const auto missed =
        run_cli({"-p", late.path(), "-b", "115200", "scan", "--from", "3", "--to", "3"});
    EXPECT_EQ(missed.code, 2) << describe(missed);
    const auto waited = run_cli({"-p", late.path(), "-b", "115200", "scan", "--from", "3", "--to",
                                 "3", "--timeout", "1000"});
    EXPECT_EQ(waited.code, 0) << describe(waited);
    EXPECT_EQ(waited.out, "address  identifier  firmware\n3        1001        V1.3\n");
}

TEST(Cli, DownloadWithVerify) {
    TempDir dir;
    const auto program = sample_program(20, 123);  // 21 records: chunks at 0, 8 and 16
    write_program(dir.file("p.uprg"), program);

    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    const auto good =
        run_cli({"-p", sim.path(), "program", "download", dir.file("p.uprg"), "--verify"});
    EXPECT_EQ(good.code, 0) << describe(good);
    // The progress on stderr, the result alone on stdout.
    EXPECT_EQ(good.err,
              "download 8/21 records (38%)\ndownload 16/21 records (76%)\n"
              "download 21/21 records (100%)\nread-back 8/21 records (38%)\n"
              "read-back 16/21 records (76%)\nread-back 21/21 records (100%)\n");
    EXPECT_EQ(good.out,
              "downloaded p.uprg (version 1.23, 20 steps) to address 1, read back and verified\n");
    const auto info = run_cli({"-p", sim.path(), "--json", "program", "info"});
    EXPECT_EQ(info.out, R"({"address":1,"version":"1.23","steps":"20"})"
                        "\n")
        << describe(info);
    const auto plain =
        run_cli({"-p", sim.path(), "--json", "program", "download", dir.file("p.uprg")});
    EXPECT_EQ(plain.code, 0) << describe(plain);
    EXPECT_EQ(plain.out, R"({"file":")" + dir.file("p.uprg") +
                             R"(","address":1,"steps":"20","version":"1.23","verified":false})"
                             "\n");

    SimProcess weak({"--weak-chunk", "1"});
    ASSERT_TRUE(weak.ready());
    const auto bad =
        run_cli({"-p", weak.path(), "program", "download", dir.file("p.uprg"), "--verify"});
    EXPECT_EQ(bad.code, 4) << describe(bad);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "servocfg-cli: read-back differs at 0x0803C080: expected 0x%08X, read 0x%08X\n",
                  program[32], program[32] ^ 1);
    EXPECT_TRUE(bad.err.ends_with(expected)) << bad.err;
    // Without the read-back the same board reports success: only --verify sees the damage.
    const auto unverified = run_cli({"-p", weak.path(), "program", "download", dir.file("p.uprg")});
    EXPECT_EQ(unverified.code, 0) << describe(unverified);
}

// A board that stops answering after the first chunk: the download ends in the time-out of the
// second, and says how many chunks the board acknowledged and that its program is partial.
TEST(Cli, AStoppedDownloadSaysHowManyChunksTheBoardAcknowledged) {
    TempDir dir;
    write_program(dir.file("p.uprg"), sample_program(20, 123));  // 3 chunks
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    CliProcess download({"-p", sim.path(), "program", "download", dir.file("p.uprg")});
    const auto first = download.read_err_line(5s);
    ASSERT_TRUE(first) << download.err();
    EXPECT_EQ(*first, "download 8/21 records (38%)");
    // Frozen before the next chunk goes out (the write lock holds it for 0.5 s).
    ASSERT_EQ(::kill(sim.pid(), SIGSTOP), 0);
    const int code = download.wait_exit(10s);
    ASSERT_EQ(::kill(sim.pid(), SIGCONT), 0);
    EXPECT_EQ(code, 2) << download.err();
    EXPECT_NE(download.err().find("no reply from address 1 within 1 s to download of records "
                                  "8..15; chunks acknowledged 1 of 3: the board holds a partial "
                                  "program, download again\n"),
              std::string::npos)
        << download.err();
}

// `status --watch | head -2`: the watch ends at the first write its reader no longer takes,
// with exit 0 and the port closed, rather than polling on for nobody.
TEST(Cli, AWatchEndsWhenItsReaderGoes) {
    TempDir dir;
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    // timeout(1) is the deadline: exit 124 when the watch went on.
    const std::string pipeline = "timeout 20 '" + cli_path() + "' -p '" + sim.path() +
                                 "' --json status --watch --interval 100ms | head -2 > '" +
                                 dir.file("out") + "'; echo ${PIPESTATUS[0]} > '" +
                                 dir.file("code") + "'";
    write_file(dir.file("run.sh"), pipeline + "\n");
    ASSERT_EQ(std::system(("bash '" + dir.file("run.sh") + "'").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("code")), "0\n");
    const std::string out = read_file(dir.file("out"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    // The port is free again.
    const auto after = run_cli({"-p", sim.path(), "status"});
    EXPECT_EQ(after.code, 0) << describe(after);
}

// The program file is read once: from a pipe through process substitution, or from standard
// input as "-". Each time the board ends holding that program.
TEST(Cli, AProgramFromAPipeOrStandardInput) {
    TempDir dir;
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    struct Case {
        const char* name;
        std::uint32_t steps;
        std::string redirect;  // what follows "program download"
    };
    const Case cases[] = {
        {"process substitution", 9, "<(cat '" + dir.file("9.uprg") + "')"},
        {"standard input", 12, "- < '" + dir.file("12.uprg") + "'"},
        {"standard input from a pipe", 17, "- < <(cat '" + dir.file("17.uprg") + "')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_program(dir.file(std::to_string(c.steps) + ".uprg"), sample_program(c.steps, 150));
        const std::string command = "'" + cli_path() + "' -p '" + sim.path() +
                                    "' program download " + c.redirect + " > '" + dir.file("out") +
                                    "' 2>&1";
        EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0)
            << read_file(dir.file("out"));
        EXPECT_NE(read_file(dir.file("out")).find(std::to_string(c.steps) + " steps) to address 1"),
                  std::string::npos)
            << read_file(dir.file("out"));
        const auto info = run_cli({"-p", sim.path(), "--json", "program", "info"});
        EXPECT_EQ(info.out,
                  R"({"address":1,"version":"1.5","steps":")" + std::to_string(c.steps) + "\"}\n")
            << describe(info);
    }
}

// The last chunk of a download raises the board's 0.5 s write lock. The download ends with
// its last reply and notes when the lock ends; the next command on the same device, by its
// path or its published name, sends nothing before then. Where no note can be kept (the
// runtime folder cannot be made), the download waits the lock out before it ends.
TEST(Cli, TheNextCommandWaitsForTheWriteLockOfADownload) {
    TempDir dir;
    write_program(dir.file("p.uprg"), sample_program(3));  // one chunk
    write_file(dir.file("a file"), "");
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    const std::vector<std::string> with_notes{"XDG_RUNTIME_DIR=" + sim.runtime_dir()};
    using Clock = std::chrono::steady_clock;

    const auto start = Clock::now();
    const auto download =
        run_cli({"-p", sim.path(), "program", "download", dir.file("p.uprg")}, with_notes);
    const auto downloaded = Clock::now();
    const auto info = run_cli({"-p", sim.name(), "--json", "program", "info"}, with_notes);
    const auto ended = Clock::now();
    EXPECT_EQ(download.code, 0) << describe(download);
    EXPECT_EQ(info.code, 0) << describe(info);
    // One chunk and its reply take a few tens of milliseconds: not the lock.
    EXPECT_LT(downloaded - start, 500ms);
    EXPECT_GE(ended - start, 500ms);

    // No folder for the notes: the lock is waited out before the program ends.
    const auto again = Clock::now();
    const auto alone = run_cli({"-p", sim.path(), "program", "download", dir.file("p.uprg")},
                               {"XDG_RUNTIME_DIR=" + dir.file("a file")});
    EXPECT_EQ(alone.code, 0) << describe(alone);
    EXPECT_GE(Clock::now() - again, 500ms);
}

TEST(Cli, StatusWatchPrintsALinePerSampleUntilStopped) {
    SimProcess sim;
    ASSERT_TRUE(sim.ready());
    {
        CliProcess watch({"-p", sim.path(), "--json", "status", "--watch", "--interval", "200ms"});
        for (int i = 0; i < 3; ++i) {
            const auto line = watch.read_line(5s);
            ASSERT_TRUE(line) << watch.err();
            EXPECT_TRUE(line->starts_with(R"({"address":1,"current":")")) << *line;
            EXPECT_TRUE(line->ends_with("\"}")) << *line;
        }
        EXPECT_EQ(watch.stop(SIGTERM), 0) << watch.err();
        EXPECT_EQ(watch.err(), "");
    }
    CliProcess people({"-p", sim.path(), "status", "--watch", "--interval", "100ms"});
    const auto heading = people.read_line(5s);
    ASSERT_TRUE(heading);
    EXPECT_TRUE(heading->starts_with("current       speed         position")) << *heading;
    const auto sample = people.read_line(5s);
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->starts_with("0.00          0             0             ")) << *sample;
    EXPECT_EQ(people.stop(SIGINT), 0) << people.err();
    // The port was closed cleanly: it opens again at once.
    EXPECT_EQ(run_cli({"-p", sim.path(), "info"}).code, 0);
}

}  // namespace

// servocfg-cli's backup load of a file that moves the board to another slave address, against
// servosim moving as a real board does (--follow-address): every other block reaches the board
// while it still answers where the client talks to it, and the system block goes last, unread,
// with a notice of where the board answers now. libmodbus then finds the file's values at the
// new address.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_process.h"
#include "tests/link/modbus_master.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Words = std::vector<std::uint16_t>;

// The text with the key's value replaced.
std::string with_value(std::string text, const std::string& key, const std::string& value) {
    const auto at = text.find("\n" + key + "=") + key.size() + 2;
    text.replace(at, text.find('\n', at) - at, value);
    return text;
}

// The requests servosim logged since `from` of its log, as their hex texts.
std::vector<std::string> requests(const SimProcess& sim, std::size_t from) {
    std::vector<std::string> found;
    std::istringstream log(sim.stderr_text().substr(from));
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with("servosim: <- "))
            found.push_back(line.substr(13));
    }
    return found;
}

// The PID (160..183) and advanced (128..140) blocks as the board at `slave` holds them.
std::pair<Words, Words> pid_and_advanced(const std::string& path, int slave) {
    Master board(path, slave);
    return {board.read(160, 24), board.read(128, 13)};
}

TEST(CliBackupLine, AFileThatMovesTheBoardWritesItsSystemBlockLast) {
    SimProcess sim({"--verbose", "--follow-address"});
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    // The board holds PID and advanced values of its own, saved into the file; then it is set
    // to others, which the load must replace.
    {
        Master board(sim.path());
        ASSERT_TRUE(board.write(160, {0x0000, 0x0147, 0x0001, 0x7FFF}));
        ASSERT_TRUE(board.write(129, {0xFFFF, 0xFF38}));
    }
    const auto in_file = pid_and_advanced(sim.path(), 1);
    const std::string saved = dir.file("saved.ini");
    ASSERT_EQ(run_cli({"-p", sim.path(), "backup", "save", saved}).code, 0);
    {
        Master board(sim.path());
        ASSERT_TRUE(board.write(160, Words(24, 9)));
        ASSERT_TRUE(board.write(128, Words(13, 1)));
    }
    ASSERT_NE(pid_and_advanced(sim.path(), 1), in_file);

    const std::string moving = dir.file("moving.ini");
    write_file(moving, with_value(read_file(saved), "device_add", "7"));
    const std::size_t logged = sim.stderr_text().size();
    const auto load = run_cli({"-p", sim.path(), "backup", "load", moving});
    ASSERT_EQ(load.code, 0) << describe(load);
    EXPECT_EQ(load.err,
              "servocfg-cli: the file moves the board from address 1 to address 7, 9600 baud, "
              "parity none: its system block is written last and not read back; reach it with "
              "-a 7 -b 9600 --parity none\n");
    EXPECT_EQ(load.out, "loaded " + moving +
                            " into address 1: motor, pid, advanced written and read back; system "
                            "written last, not read back: the board now answers at address 7, "
                            "9600 baud, parity none\n");

    // Every block went to address 1 and was read back there, the system block last of all.
    const auto sent = requests(sim, logged);
    ASSERT_FALSE(sent.empty());
    for (const char* block : {"01 10 00 40", "01 10 00 A0", "01 10 00 80", "01 03 00 40",
                              "01 03 00 A0", "01 03 00 80"}) {
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [&](const std::string& r) { return r.starts_with(block); }),
                  1)
            << block;
    }
    EXPECT_TRUE(sent.back().starts_with("01 10 00 60 00 12 24")) << sent.back();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& r) { return r.starts_with("01 03 00 60"); }),
              0)
        << "the system block is not read back";

    // The file's values are on the board, which answers at 7 now and no longer at 1.
    EXPECT_EQ(pid_and_advanced(sim.path(), 7), in_file);
    EXPECT_EQ(Master(sim.path(), 7).read(113, 1), Words{7});
    EXPECT_TRUE(Master(sim.path(), 1).read(113, 1).empty());

    // Moved back with the hint the notice gave; --json says the same.
    const auto back = run_cli({"-p", sim.path(), "-a", "7", "-b", "9600", "--parity", "none",
                               "--json", "backup", "load", saved});
    ASSERT_EQ(back.code, 0) << describe(back);
    EXPECT_EQ(back.out, R"({"file":")" + saved +
                            R"(","address":7,"blocks":["motor","pid","advanced","system"],)"
                            R"("not_read_back":["system"],"answers_at":{"address":1,"baud":9600,)"
                            R"("parity":"none","baud_index":0,"framing_index":0}})"
                            "\n");
    EXPECT_EQ(Master(sim.path(), 1).read(113, 1), Words{1});
    EXPECT_EQ(pid_and_advanced(sim.path(), 1), in_file);
}

// A file that keeps the board's line writes the blocks in page order, each read back.
TEST(CliBackupLine, AFileThatKeepsTheLineReadsEveryBlockBack) {
    SimProcess sim({"--verbose", "--follow-address"});
    ASSERT_TRUE(sim.ready());
    TempDir dir;
    const std::string saved = dir.file("saved.ini");
    ASSERT_EQ(run_cli({"-p", sim.path(), "backup", "save", saved}).code, 0);
    const std::size_t logged = sim.stderr_text().size();
    const auto load = run_cli({"-p", sim.path(), "backup", "load", saved});
    ASSERT_EQ(load.code, 0) << describe(load);
    EXPECT_EQ(load.err, "");
    EXPECT_EQ(load.out,
              "loaded " + saved +
                  " into address 1: motor, system, pid, advanced written and read back\n");
    const auto sent = requests(sim, logged);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().starts_with("01 03 00 80")) << sent.back();
}

}  // namespace

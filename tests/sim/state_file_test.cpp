/*
 * Saves a BoardModel through sim::StateFile, loads the file into a second model and compares the
 * two; other tests check how missing, damaged and unwritable files are reported. Every test works
 * in a TempDir of its own. Where the error text matters, the StateFile is a named object, because
 * error() has to be asked of the same object that failed.
 */
#include "sim/state_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "modbus/frames.h"

#include "tests/support/temp_dir.h"

namespace {

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
// closed before the caller loads it. Opening it also empties the file, which lets one path be used
// again and again.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(StateFile, ParametersAndProgramSurviveASaveAndLoad) {
    TempDir dir;
    const auto path = dir.path() / "board.state";
    sim::BoardModel before(1);
    before.set_register(64, 1234);
    before.set_register(183, 0xFFFF);
    before.set_register(208, 99);  // a general register: not kept
    before.set_program_word(0, 7);
    // Word 2047 is the last one: 2048 words of 4 bytes are 0x2000 bytes, from 0803C000 up to
    // 0803E000.
    before.set_program_word(2047, 0x12345678);
    ASSERT_TRUE(sim::StateFile(path).save(before));

    sim::BoardModel after(1);
    ASSERT_EQ(sim::StateFile(path).load(after), sim::StateFile::Load::loaded);
    for (std::size_t a = 0; a < sim::kRegisterCount; ++a) {
        // Comparing the whole register array would fail, since register 208 holds 99 before and 0
        // after.
        if (sim::is_parameter_register(a)) {
            EXPECT_EQ(after.registers()[a], before.registers()[a]) << "register " << a;
        }
    }
    EXPECT_EQ(after.registers()[208], 0);
    EXPECT_EQ(after.program(), before.program());
}

TEST(StateFile, LearnedValuesSurviveASaveAndLoad) {
    TempDir dir;
    const auto path = dir.path() / "board.state";
    sim::BoardModel before(1, 5);
    const sim::Registers defaults = before.registers();
    // Writing the test's number to register 55 starts it, and the step of 60 seconds gives it time
    // to finish before the next one is started.
    for (const std::uint16_t test : {3, 2}) {  // phase order, then stroke
        ASSERT_TRUE(before.handle(modbus::build_write_register(1, 55, test)));
        before.step(60.0);
    }
    // Makes sure that learning changed the registers; otherwise a load that restored nothing could
    // pass on equal defaults.
    ASSERT_EQ(before.registers()[80], 1);
    ASSERT_NE(before.registers()[77], defaults[77]);
    ASSERT_NE(before.registers()[130], defaults[130]);
    ASSERT_TRUE(sim::StateFile(path).save(before));

    sim::BoardModel after(1, 9);  // another seed would learn other values
    ASSERT_EQ(sim::StateFile(path).load(after), sim::StateFile::Load::loaded);
    for (std::size_t a : {77, 78, 79, 80, 129, 130}) {
        EXPECT_EQ(after.registers()[a], before.registers()[a]) << "register " << a;
    }
}

TEST(StateFile, SavingReplacesTheFileAndLeavesNoTemporaryBehind) {
    TempDir dir;
    const auto path = dir.path() / "board.state";
    // This text is no valid state file, so the load below succeeds only if saving replaced it
    // instead of adding to it.
    write_text(path, "old contents\n");
    sim::BoardModel board(1);
    board.set_register(67, 4321);
    ASSERT_TRUE(sim::StateFile(path).save(board));
    // The second save has to replace a file that saving itself made.
    ASSERT_TRUE(sim::StateFile(path).save(board));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
    sim::BoardModel loaded(1);
    ASSERT_EQ(sim::StateFile(path).load(loaded), sim::StateFile::Load::loaded);
    EXPECT_EQ(loaded.registers()[67], 4321);
}

TEST(StateFile, MissingFileIsAFreshBoard) {
    TempDir dir;
    sim::BoardModel board(1);
    // A copy, so the comparison below is with the values from before the load.
    const auto defaults = board.registers();
    EXPECT_EQ(sim::StateFile(dir.path() / "none").load(board), sim::StateFile::Load::missing);
    EXPECT_EQ(board.registers(), defaults);
}

TEST(StateFile, SaveIntoAMissingFolderFails) {
    TempDir dir;
    // The file can't be created because its parent folders don't exist.
    sim::StateFile file(dir.path() / "no" / "such" / "board.state");
    EXPECT_FALSE(file.save(sim::BoardModel(1)));
    EXPECT_NE(file.error().find("board.state"), std::string::npos) << file.error();
}

TEST(StateFile, DamagedFilesAreRefusedWhole) {
    const char* bad_lines[] = {
        "reg 208 1",                                         // not a parameter register
        "reg 64 65536",                                      // not 16 bits
        "reg 64 -1",                                         //
        "reg 64",                                            // value missing
        "mem 0803C004 00000000 00000000 00000000 00000000",  // not a record start
        "mem 0803E000 00000000 00000000 00000000 00000000",  // past the program memory
        "mem 0803C000 0000000G 00000000 00000000 00000000",  // not hex
        "mem 0803C000 00000000",                             // words missing
        "flash 1 2",                                         // unknown entry
    };
    TempDir dir;
    const auto path = dir.path() / "board.state";
    for (const char* line : bad_lines) {
        // A good line first: it must not be applied either.
        write_text(path, std::string("servosim-state 1\nreg 67 777\n") + line + "\n");
        sim::BoardModel board(1);
        sim::StateFile file(path);
        EXPECT_EQ(file.load(board), sim::StateFile::Load::failed) << line;
        EXPECT_NE(board.registers()[67], 777) << line;
        EXPECT_NE(file.error().find(":3:"), std::string::npos) << file.error();
    }
    write_text(path, "something else\n");
    sim::BoardModel board(1);
    EXPECT_EQ(sim::StateFile(path).load(board), sim::StateFile::Load::failed);
    // An empty file lacks the header and counts as failed, unlike a file that doesn't exist.
    write_text(path, "");
    EXPECT_EQ(sim::StateFile(path).load(board), sim::StateFile::Load::failed);
}

}  // namespace

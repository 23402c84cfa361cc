// The notes of a write lock's end that one servocfg-cli leaves for the next.
#include "cli/write_lock_notes.h"

#include <gtest/gtest.h>

#include "serial/device_group.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = cli::WriteLockNotes::Clock;

TEST(WriteLockNotes, TheNextCommandFindsTheEndOfALockThatStillHolds) {
    TempDir dir;
    const cli::WriteLockNotes notes(dir.path());
    const auto now = Clock::now();
    ASSERT_TRUE(notes.leave("/dev/ttyUSB0", now + 400ms));
    EXPECT_EQ(notes.lock_end("/dev/ttyUSB0", now), now + 400ms);
    // Another device has its own note; a lock that has ended is not waited for.
    EXPECT_EQ(notes.lock_end("/dev/ttyUSB1", now), std::nullopt);
    EXPECT_EQ(notes.lock_end("/dev/ttyUSB0", now + 400ms), std::nullopt);
    // A later write's note replaces the earlier one.
    ASSERT_TRUE(notes.leave("/dev/ttyUSB0", now + 500ms));
    EXPECT_EQ(notes.lock_end("/dev/ttyUSB0", now + 450ms), now + 500ms);
    // A Windows port's name is a device in every folder there: its note is not a file so
    // named.
    ASSERT_TRUE(notes.leave("COM5", now + 300ms));
    EXPECT_EQ(notes.lock_end("COM5", now), now + 300ms);
}

// A port behind a serial device server is keyed by its name, which is never looked up as a
// device: the session's device of a tcp: port is the name itself.
TEST(WriteLockNotes, APortBehindAGatewayIsNotedByItsName) {
    TempDir dir;
    const cli::WriteLockNotes notes(dir.path());
    const auto now = Clock::now();
    const std::string gateway = serial::port_device_path("tcp:192.168.1.20:4001");
    EXPECT_EQ(gateway, "tcp:192.168.1.20:4001");
    ASSERT_TRUE(notes.leave(gateway, now + 400ms));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "port-tcp_192.168.1.20_4001"));
    EXPECT_EQ(notes.lock_end(gateway, now), now + 400ms);
    // Another port of the same server is another line.
    EXPECT_EQ(notes.lock_end(serial::port_device_path("tcp:192.168.1.20:4002"), now), std::nullopt);
}

TEST(WriteLockNotes, ANoteThatCannotBeAWriteLocksEndIsNotBelieved) {
    TempDir dir;
    const cli::WriteLockNotes notes(dir.path());
    const auto now = Clock::now();
    const auto ahead = [now](auto span) {
        return std::to_string((now + span).time_since_epoch().count()) + "\n";
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not a number", "soon\n"},
        {"a number and more", ahead(300ms).substr(0, 8) + "x\n"},
        {"further ahead than a lock lasts (before a restart)", ahead(5s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.path() / "port-_dev_ttyS1", c.text);
        EXPECT_EQ(notes.lock_end("/dev/ttyS1", now), std::nullopt);
    }
}

TEST(WriteLockNotes, WithoutAFolderNothingIsNoted) {
    const cli::WriteLockNotes none;
    EXPECT_FALSE(none.kept());
    EXPECT_FALSE(none.leave("/dev/ttyUSB0", Clock::now() + 400ms));
    TempDir dir;
    // A folder that is not there: the note is not written, the caller waits the lock out.
    const cli::WriteLockNotes gone(dir.path() / "missing");
    EXPECT_FALSE(gone.leave("/dev/ttyUSB0", Clock::now() + 400ms));
}

}  // namespace

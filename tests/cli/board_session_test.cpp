/*
 * Makes opening a serial port fail through a fake with a chosen errno, and checks the failure that
 * the session hands back. A table pairs each errno with the full text a user should see, and one
 * loop runs them all.
 */
#include "cli/board_session.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/fake_serial.h"

namespace {

TEST(BoardSessionOpen, APortThatDoesNotOpenNamesItsCause) {
    const std::string port = "/tmp/servocfg-no-such-adapter";
    // The first four errors have wording of their own; EIO stands for the rest and expects just
    // the system's text for the error.
    const std::pair<int, std::string> cases[] = {
        // A fresh install: the user is not yet in the group that may open adapters.
        {EACCES, "cannot open port " + port + ": permission denied on " + port +
                     "; only members of the group dialout may open it. Add your user to the group "
                     "(sudo usermod -aG dialout $USER), then log out and log in again"},
        {ENOENT, "cannot open port " + port +
                     ": no such device (is the adapter plugged in? 'servocfg-cli ports' lists the "
                     "ports there are)"},
        {EBUSY, "cannot open port " + port +
                    ": busy: another program holds it (close the other program, or the window "
                    "that has the port open)"},
        {ENOTTY, "cannot open port " + port + ": not a serial device"},
        {EIO, "cannot open port " + port + ": Input/output error"},
    };
    for (const auto& [error, message] : cases) {
        // A new fake and session per case, so no state carries over from the previous failure.
        FakeSerial serial;
        serial.fail_open = true;
        serial.open_error = error;
        cli::BoardSession session(serial);
        const auto failure = session.open(port, 12, 3);
        // Stops here when there is no failure, since the next lines dereference it.
        ASSERT_TRUE(failure.has_value()) << error;
        EXPECT_EQ(failure->code, cli::kNoReply);
        EXPECT_EQ(failure->message, message);
    }
}

}  // namespace

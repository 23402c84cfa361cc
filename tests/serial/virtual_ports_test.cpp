/*
 * Checks how port names turn into device paths and how the port code uses them. A live link in the
 * ports folder yields its target; without one, a bare name goes under /dev and an absolute path
 * stays as it is. The folder is derived from XDG_RUNTIME_DIR, so the fixture changes that variable
 * for the whole process and has to restore it after each test.
 */
#include "serial/virtual_ports.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serial/termios_serial.h"
#include "tests/serial/pty_pair.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Points XDG_RUNTIME_DIR at a fresh folder for the test and puts it back afterwards.
class VirtualPortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            // Copied into a string, because the setenv below may invalidate the pointer that
            // getenv returned.
            saved_ = old;
        }
        char folder[] = "/tmp/servocfg_vports_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", folder, 1), 0);
        ports_ = root_ / "servocfg" / "ports";
        fs::create_directories(ports_);
        ASSERT_TRUE(pty_.ok());
    }
    void TearDown() override {
        // An empty optional means the variable was not set at all, so it is removed again instead
        // of being set to some value.
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::optional<std::string> saved_;
    fs::path root_;
    fs::path ports_;
    PtyPair pty_;
};

TEST_F(VirtualPortsTest, LiveLinksAreListedAndResolvedDanglingOnesSkipped) {
    EXPECT_EQ(serial::virtual_ports_dir(), ports_);
    fs::create_symlink(pty_.slave_path(), ports_ / "ttySIM0");
    // A relative link resolves against the ports folder, not the working directory.
    fs::create_symlink(pty_.slave_path(), root_ / "servocfg" / "board");
    // Seen from the ports folder, ../board is servocfg/board, which is itself a link to the pty:
    // two hops to follow.
    fs::create_symlink("../board", ports_ / "ttySIM1");
    fs::create_symlink(root_ / "gone", ports_ / "ttySIM2");
    std::ofstream(ports_ / "not_a_link") << "x";

    // The names must come back sorted, since a directory listing has no fixed order. The dangling
    // link and the plain file are left out.
    EXPECT_EQ(serial::virtual_port_names(), (std::vector<std::string>{"ttySIM0", "ttySIM1"}));
    EXPECT_EQ(serial::resolve_port_path("ttySIM0"), pty_.slave_path());
    // Both sides are made canonical because only the device reached matters here, not how the path
    // to it is spelled.
    EXPECT_EQ(fs::canonical(serial::resolve_port_path("ttySIM1")),
              fs::canonical(pty_.slave_path()));

    struct Case {
        std::string name;
        std::string path;
    };
    for (const auto& c :
         {Case{"ttyUSB0", "/dev/ttyUSB0"}, Case{"ttyS1", "/dev/ttyS1"},
          Case{"/dev/pts/77", "/dev/pts/77"}, Case{"/dev/serial/by-id/x", "/dev/serial/by-id/x"}}) {
        EXPECT_EQ(serial::resolve_port_path(c.name), c.path) << c.name;
    }
}

TEST_F(VirtualPortsTest, NoFolderMeansNoVirtualPorts) {
    fs::remove_all(root_ / "servocfg");
    EXPECT_TRUE(serial::virtual_port_names().empty());
    // With no link to find, the same name that other tests resolve to the pty is treated as an
    // ordinary device name.
    EXPECT_EQ(serial::resolve_port_path("ttySIM0"), "/dev/ttySIM0");
}

TEST_F(VirtualPortsTest, FolderFallsBackWithoutAnAbsoluteRuntimeDir) {
    const fs::path fallback =
        fs::path("/tmp") / ("servocfg-" + std::to_string(::getuid())) / "ports";
    ASSERT_EQ(::unsetenv("XDG_RUNTIME_DIR"), 0);
    EXPECT_EQ(serial::virtual_ports_dir(), fallback);
    // A relative value is set but must be ignored just like a missing one, giving the same folder
    // for the user id.
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", "relative/dir", 1), 0);
    EXPECT_EQ(serial::virtual_ports_dir(), fallback);
}

TEST_F(VirtualPortsTest, VirtualPortOpensByNameAndHoldsTheDevice) {
    fs::create_symlink(pty_.slave_path(), ports_ / "ttySIM0");
    serial::TermiosSerial serial;
    ASSERT_EQ(serial.serial_open("ttySIM0"), 0);
    // The same device under its path is taken already.
    EXPECT_NE(serial.serial_open(pty_.slave_path()), 0);

    std::atomic<bool> called_by_name{false};
    ASSERT_EQ(
        serial.serial_on_receive(
            "ttySIM0",
            [&](const std::string& port) {
                std::uint8_t byte = 0;
                // The flag needs all three: the name the port was opened under and not the device
                // path, one byte read by that name, and the right value.
                if (port == "ttySIM0" && serial.serial_read(port, &byte, 1) == 1 && byte == 0x33) {
                    called_by_name = true;
                }
            },
            1),
        0);
    ASSERT_TRUE(pty_.write_all({0x33}));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!called_by_name && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(called_by_name);
    EXPECT_EQ(serial.serial_close("ttySIM0"), 0);
}

}  // namespace

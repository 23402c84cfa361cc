// The port list from a /sys/class/tty tree of our own, built by serial::build_port_list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "serial/port_list.h"
#include "serial/sysfs_port_enumerator.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SysfsPorts, DevicesThenVirtualPortsAsTheWindowListsThem) {
    TempDir sys;
    TempDir runtime;
    const fs::path tty = sys.path() / "class" / "tty";
    const fs::path usb = sys.path() / "devices" / "usb1" / "1-1" / "1-1:1.0" / "ttyUSB0";
    fs::create_directories(usb);
    write_file(sys.path() / "devices" / "usb1" / "1-1" / "product", "FT232R USB UART\n");
    fs::create_directories(tty / "ttyUSB0");
    fs::create_directory_symlink(usb, tty / "ttyUSB0" / "device");
    // A legacy UART slot without a chip (type 0) and one with a chip.
    for (const char* name : {"ttyS0", "ttyS1"}) {
        const fs::path platform = sys.path() / "devices" / "platform" / name;
        fs::create_directories(platform);
        fs::create_directories(tty / name);
        fs::create_directory_symlink(platform, tty / name / "device");
    }
    write_file(tty / "ttyS0" / "type", "0\n");
    write_file(tty / "ttyS1" / "type", "4\n");
    // A virtual console: no device behind it.
    fs::create_directories(tty / "tty0");

    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const fs::path ports = runtime.path() / "servocfg" / "ports";
    fs::create_directories(ports);
    write_file(runtime.path() / "pty", "");
    fs::create_symlink(runtime.path() / "pty", ports / "ttySIM4");
    fs::create_symlink(runtime.path() / "gone", ports / "ttySIM9");  // a dead simulator's

    const serial::SysfsPortEnumerator enumerator(tty);
    EXPECT_EQ(enumerator.port_names(), (std::vector<std::string>{"ttyS1", "ttyUSB0", "ttySIM4"}));
    EXPECT_EQ(serial::build_port_list(enumerator),
              (std::vector<std::string>{"ttyS1 Serial port ", "ttyUSB0 FT232R USB UART ",
                                        "ttySIM4 Simulated servo board "}));
    // No tty folder at all: the virtual ports alone.
    EXPECT_EQ(serial::SysfsPortEnumerator(sys.path() / "missing").port_names(),
              (std::vector<std::string>{"ttySIM4"}));
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

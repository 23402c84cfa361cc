#include "serial/win32_port_enumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace {

// The ports of the null modem (SERVO_NULL_MODEM, see win32_serial_test.cpp) are in the
// registry's list, and the port list has an entry for each, with or without a device name.
TEST(Win32PortEnumerator, RegistryPortsAllGetAnEntry) {
    const char* pair = std::getenv("SERVO_NULL_MODEM");
    if (pair == nullptr)
        GTEST_SKIP() << "SERVO_NULL_MODEM names no ports to look for";
    std::string a, b;
    std::istringstream(pair) >> a >> b;

    const serial::Win32PortEnumerator ports;
    const std::vector<std::string> names = ports.port_names();
    const std::vector<std::string> entries = serial::build_port_list(ports);
    for (const std::string& port : {a, b}) {
        EXPECT_NE(std::find(names.begin(), names.end(), port), names.end()) << port;
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [&](const std::string& entry) {
                                    return serial::port_name_of(entry) == port;
                                }),
                  1)
            << port;
    }
    EXPECT_EQ(entries.size(), names.size()) << "every listed port has one entry";
}

}  // namespace

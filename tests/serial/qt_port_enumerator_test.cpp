/*
 * Runs the enumerator with XDG_RUNTIME_DIR pointing to a temporary folder that holds one live and
 * one dangling port link. The machine's own ports may be listed too, so the checks use the last
 * entry and the pairing of names, not a full list.
 */
#include "serial/qt_port_enumerator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/serial/pty_pair.h"

namespace {

namespace fs = std::filesystem;

TEST(QtPortEnumeratorTest, HardwarePortsThenPublishedVirtualPortsEachWithItsFriendlyName) {
    std::optional<std::string> saved;
    // The value is copied because setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        saved = old;
    }
    char folder[] = "/tmp/servocfg_enum_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", folder, 1), 0);
    const fs::path ports = fs::path(folder) / "servocfg" / "ports";
    fs::create_directories(ports);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    fs::create_symlink(pty.slave_path(), ports / "ttySIM0");
    // The target does not exist, so ttySIM9 must not end the list.
    fs::create_symlink(fs::path(folder) / "gone", ports / "ttySIM9");

    const serial::QtPortEnumerator enumerator;
    const std::vector<std::string> names = enumerator.port_names();
    const std::vector<std::string> friendly = enumerator.friendly_names();

    // Restored before the assertions below, since a failing ASSERT returns at once and would leave
    // the changed variable to later tests.
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(folder);

    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "ttySIM0");
    ASSERT_EQ(friendly.size(), names.size());
    EXPECT_EQ(friendly.back(), "Simulated servo board (ttySIM0)");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string suffix = " (" + names[i] + ")";
        ASSERT_GT(friendly[i].size(), suffix.size()) << friendly[i];
        EXPECT_EQ(friendly[i].substr(friendly[i].size() - suffix.size()), suffix);
        EXPECT_NE(friendly[i].front(), ' ') << friendly[i];
    }
}

}  // namespace

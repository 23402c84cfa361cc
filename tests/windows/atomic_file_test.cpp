#include "files/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Bytes that a text-mode write would change: line ends of both kinds, a zero, a Ctrl-Z.
constexpr char kRaw[] = "[MOTOR_PARA]\r\nrate_current=250\n\0\x1a end";
const std::string kContent(kRaw, sizeof kRaw - 1);

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOneByteForByte) {
    TempDir dir;
    const std::string path = dir.file("backup.ini");
    ASSERT_TRUE(files::save_file(path, "old content that is longer than the new"));
    ASSERT_TRUE(files::save_file(path, kContent));
    EXPECT_EQ(read_file(path), kContent);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, AFolderThatIsNotThereFailsAndMakesNothing) {
    TempDir dir;
    EXPECT_FALSE(files::save_file(dir.file("missing/backup.ini"), kContent));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace

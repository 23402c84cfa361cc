/*
 * Checks which folder app::settings_folder picks for the settings: the program's own or the
 * user's, which it then creates. Real folders and permission bits set up the cases, and the
 * returned path is compared with the expected one. Some cases also look at the disk afterwards,
 * because making the user folder is a side effect of the call.
 */
#include "app/settings_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class SettingsLocation : public ::testing::Test {
  protected:
    TempDir dir;
    // Both paths are built with dir.file, so dir has to be declared ahead of them.
    const std::string program = dir.file("bin");
    const std::string user = dir.file("home/.config/servocfg");

    // The user path starts without even its parents, so the call has to make home and .config too.
    void SetUp() override { fs::create_directory(program); }
    app::SettingsPlaces places(std::vector<std::string> installed = {}) const {
        return {program, std::move(installed), user};
    }
};

TEST_F(SettingsLocation, AWritableProgramFolderKeepsTheSettingsBesideTheProgram) {
    EXPECT_EQ(app::settings_folder(places({"/usr/bin"})), program);
    EXPECT_FALSE(fs::exists(user));  // nothing made where nothing is kept
}

TEST_F(SettingsLocation, AnInstalledProgramKeepsThemInTheUserFolderMadeForIt) {
    // The installed folder as the package names it: another spelling of the same folder.
    EXPECT_EQ(app::settings_folder(places({"/usr/bin", dir.file("bin/../bin/")})), user);
    EXPECT_TRUE(fs::is_directory(user));
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
    // A second start finds it there.
    EXPECT_EQ(app::settings_folder(places({program})), user);
}

TEST_F(SettingsLocation, AProgramFolderThatCannotHoldTheFileGivesTheUserFolder) {
    write_file(dir.file("plain"), "x");
    for (const std::string& folder : {dir.file("missing"), dir.file("plain"), std::string()}) {
        EXPECT_EQ(app::settings_folder({folder, {}, user}), user) << folder;
    }
}

TEST_F(SettingsLocation, AReadOnlyProgramFolderGivesTheUserFolderUnlessItsFileIsWritable) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ::chmod(program.c_str(), 0555);
    EXPECT_EQ(app::settings_folder(places()), user);
    ::chmod(program.c_str(), 0755);
    write_file(dir.file("bin/paraset.ini"), "");
    ::chmod(program.c_str(), 0555);
    // Writing to an existing file needs permission on the file, not on its folder, so mode 0555
    // does not rule this folder out.
    EXPECT_EQ(app::settings_folder(places()), program);
    ::chmod(program.c_str(), 0755);
}

TEST_F(SettingsLocation, AUserFolderThatCannotBeMadeIsStillNamedForTheErrorAtExit) {
    // A regular file named home blocks the creation of anything below it.
    write_file(dir.file("home"), "a file where the folder should be");
    EXPECT_EQ(app::settings_folder(places({program})), user);
    EXPECT_FALSE(fs::exists(user));
}

}  // namespace

/*
 * Chooses the folder for the settings file by testing the file system. The program's own folder
 * wins if it is not an installed one and can take the file; otherwise the user's folder is created
 * if needed and returned. Errors are not raised here.
 */
#include "app/settings_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/settings.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Two spellings of one folder (a trailing slash, "..", a link) compare equal.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Compares the folders themselves, so links are followed. If that fails, for instance because
    // neither exists, the paths are compared as text: "/usr/lib/../bin" equals "/usr/bin".
    const bool same = fs::equivalent(a, b, ec);
    if (!ec)
        return same;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

bool is_writable_folder(const std::string& folder) {
    struct stat st {};
    // Creating a file in a folder needs both write and search permission.
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool is_writable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), W_OK) == 0;
}

void make_folder(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return;
    fs::create_directories(folder, ec);
    // Reached only for a folder that was missing, so an existing one keeps its mode.
    if (!ec)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
}

}  // namespace

std::string settings_folder(const SettingsPlaces& places) {
    const std::string& own = places.program_folder;
    const bool installed =
        std::any_of(places.installed_folders.begin(), places.installed_folders.end(),
                    [&own](const std::string& folder) { return same_folder(own, folder); });
    // The second test covers a read-only folder holding a settings file that can still be
    // rewritten in place.
    if (!installed && (is_writable_folder(own) || is_writable_file(settings_path(own))))
        return own;
    make_folder(places.user_folder);
    return places.user_folder;
}

}  // namespace app

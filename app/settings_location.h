#pragma once

#include <string>
#include <vector>

namespace app {

// Where the folder of paraset.ini is for one run.
struct SettingsPlaces {
    // The folder of the running executable.
    std::string program_folder;
    // Folders a package installs the program into (/usr/bin and the configured one): settings
    // never go there, even for root, who could write them.
    std::vector<std::string> installed_folders;
    // The user's configuration folder for this program ($XDG_CONFIG_HOME/servocfg).
    std::string user_folder;
};

// The program's own folder when it can keep its settings there (a copied or portable tool, a
// build tree): the folder is writable, or an existing paraset.ini in it is, and it is not an
// installed program's folder. Otherwise the user's configuration folder, made (mode 0700, with
// its parents) when it does not exist yet; a folder that cannot be made is still returned, so
// that the save at exit reports the file it could not write.
[[nodiscard]] std::string settings_folder(const SettingsPlaces& places);

}  // namespace app

/*
 * Maps a settings structure to and from two sections of an ini file. Reading falls back to a
 * default for each value, while writing loads the file again first, so that lines it does not own
 * survive the save.
 */
#include "app/settings.h"

#include "ini/ini_file.h"

namespace app {

using ini::IniFile;
namespace {
constexpr const char* kUsartSection = "USART_PARA";
// The spelling is part of the file format: with another one, the language in existing files would
// no longer be found.
constexpr const char* kSystemSection = "SYSTERM";
}  // namespace

std::string settings_path(const std::string& folder) {
    // The bare name is relative to the working directory; adding a slash would point at the root
    // folder instead.
    if (folder.empty())
        return kSettingsFileName;
    return folder.back() == '/' ? folder + kSettingsFileName : folder + "/" + kSettingsFileName;
}

ToolSettings read_tool_settings(const std::string& path) {
    const auto ini = IniFile::load(path);
    return {
        .baudrate = ini.read_integer(kUsartSection, "baudrate", 0),
        .check = ini.read_integer(kUsartSection, "check", 0),
        .english = ini.read_integer(kSystemSection, "english", 0),
        .port = ini.read_string(kUsartSection, "port", ""),
    };
}

void write_tool_settings(const std::string& path, const ToolSettings& settings) {
    auto ini = IniFile::load(path);
    ini.write_integer(kUsartSection, "baudrate", settings.baudrate);
    ini.write_integer(kUsartSection, "check", settings.check);
    if (!settings.port.empty())
        ini.write_string(kUsartSection, "port", settings.port);
    // Stored as 0 or 1 only, so a 5 read from the file goes back as 1.
    ini.write_integer(kSystemSection, "english", settings.english != 0 ? 1 : 0);
    ini.save();
}

}  // namespace app

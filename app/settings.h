#pragma once

#include <string>

namespace app {

// The tool's own settings file beside the executable.
inline constexpr const char* kSettingsFileName = "paraset.ini";

// The values kept between runs: list indexes as the lists show them (-1 = none), the
// interface language and the port used last.
struct ToolSettings {
    int baudrate = 0;  // index in ComboBox2
    int check = 0;     // index in ComboBox5
    int english = 0;   // any non-zero value means English
    std::string port;  // name or path of the port used last; empty: none
};

// folder + "/paraset.ini" (no separator added when folder is empty or ends in one).
[[nodiscard]] std::string settings_path(const std::string& folder);

// A missing or unreadable file, and any value that is not an integer, read as 0.
[[nodiscard]] ToolSettings read_tool_settings(const std::string& path);

// Replaces the values in place (a new file gets "USART_PARA" with "baudrate", "check" and
// "port", then "SYSTERM" with "english"); every other line is kept. An empty port writes
// nothing: a run that chose none keeps the port stored, for when it is present again.
// Throws std::runtime_error("Unable to write to " + path) when the file cannot be written.
void write_tool_settings(const std::string& path, const ToolSettings& settings);

}  // namespace app

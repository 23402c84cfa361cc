#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// Where a tool window stood and how large it was, kept in the settings file under
// "[WINDOWS]" as "key=x,y,width,height".
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// nullopt when the file, the key or a usable value (four integers, positive size) is missing.
[[nodiscard]] std::optional<WindowGeometry> read_window_geometry(const std::string& path,
                                                                 std::string_view key);

// Replaces that one key in place; every other line of the file is kept.
// Throws std::runtime_error("Unable to write to " + path) when the file cannot be written.
void write_window_geometry(const std::string& path, std::string_view key,
                           const WindowGeometry& geometry);

}  // namespace app

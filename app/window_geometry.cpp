/*
 * Converts between a WindowGeometry and its text of four comma-separated integers, loading the INI
 * file anew on each call. Reading is all or nothing: the first item that does not parse ends it
 * with nullopt, and the count and size are checked once the whole text is split.
 */
#include "app/window_geometry.h"

#include <charconv>
#include <vector>

#include "ini/ini_file.h"

namespace app {

using ini::IniFile;
namespace {
constexpr const char* kWindowsSection = "WINDOWS";

std::optional<int> parse_int(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the test on ptr refuses "12px"; a
    // number too large for int comes back in ec.
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}
}  // namespace

std::optional<WindowGeometry> read_window_geometry(const std::string& path, std::string_view key) {
    const auto ini = IniFile::load(path);
    const std::string text = ini.read_string(kWindowsSection, key, "");
    std::vector<int> values;
    std::string_view rest = text;
    while (true) {
        const auto comma = rest.find(',');
        // After the last comma, find gives npos and substr takes all that remains. An empty text
        // or a trailing comma yields an empty item, which parse_int refuses.
        const auto value = parse_int(rest.substr(0, comma));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Only the size must be positive; x and y may be negative.
    if (values.size() != 4 || values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return WindowGeometry{values[0], values[1], values[2], values[3]};
}

void write_window_geometry(const std::string& path, std::string_view key,
                           const WindowGeometry& geometry) {
    auto ini = IniFile::load(path);
    ini.write_string(kWindowsSection, key,
                     std::to_string(geometry.x) + "," + std::to_string(geometry.y) + "," +
                         std::to_string(geometry.width) + "," + std::to_string(geometry.height));
    ini.save();
}

}  // namespace app

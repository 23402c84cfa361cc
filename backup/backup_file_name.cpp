/*
 * Builds the proposed backup name from an identifier, an address and a date. Only the identifier
 * passes through file_name_safe, since the other parts are numbers and fixed text.
 */
#include "backup/backup_file_name.h"

#include <cstdio>
#include <ctime>

namespace backup {
namespace {

constexpr std::size_t kMaxIdLength = 64;

// Explicit ranges keep the test independent of the locale and let a negative char, as in UTF-8
// bytes, simply fail it.
bool safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

std::string file_name_safe(std::string_view text) {
    std::string out;
    // True while inside a run of replaced characters: "a #b" becomes "a_b".
    bool replaced = false;
    for (const char c : text) {
        if (safe(c)) {
            out += c;
            replaced = false;
        } else if (!replaced) {
            // A character of several bytes (UTF-8) or a run of them is one mark.
            out += '_';
            replaced = true;
        }
        // Each pass adds at most one character, so the length stops at exactly 64.
        if (out.size() >= kMaxIdLength)
            break;
    }
    // "###" shrinks to "_", which identifies nothing, so it also becomes "board".
    if (out.empty() || out.find_first_not_of('_') == std::string::npos)
        return "board";
    return out;
}

std::string backup_file_name(std::string_view device_id, int address,
                             std::chrono::year_month_day date) {
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return file_name_safe(device_id) + "_addr" + std::to_string(address) + "_" + day + ".ini";
}

std::chrono::year_month_day local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // std::tm counts years from 1900 and months from 0, so January's 0 becomes month 1.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace backup

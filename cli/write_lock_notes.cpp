#include "cli/write_lock_notes.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

namespace cli {
namespace {

// A lock lasts 0.5 s from its send; a little more allows for the time the note took.
constexpr auto kLongestLock = std::chrono::milliseconds(600);

}  // namespace

std::filesystem::path WriteLockNotes::file(const std::string& device) const {
    // The device path as one file name: /dev/ttyUSB0 is "port-_dev_ttyUSB0", COM5 "port-COM5"
    // (on Windows a file named COM5, in any folder, is the port itself).
    std::string name = "port-";
    for (const char c : device) {
        const bool plain =
            std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
        name += plain ? c : '_';
    }
    return folder_ / name;
}

bool WriteLockNotes::leave(const std::string& device, Clock::time_point until) const {
    if (!kept() || device.empty())
        return false;
    const std::filesystem::path target = file(device);
    // Written aside and renamed over the note, so that a reader never sees half of it.
    std::filesystem::path aside = target;
    aside += ".new" + std::to_string(Clock::now().time_since_epoch().count());
    {
        std::ofstream out(aside, std::ios::trunc);
        out << until.time_since_epoch().count() << '\n';
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(aside, target, ec);
    if (ec) {
        std::filesystem::remove(aside, ec);
        return false;
    }
    return true;
}

std::optional<WriteLockNotes::Clock::time_point> WriteLockNotes::lock_end(
    const std::string& device, Clock::time_point now) const {
    if (!kept() || device.empty())
        return std::nullopt;
    std::ifstream in(file(device));
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    Clock::rep count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    const Clock::time_point until{Clock::duration(count)};
    if (until <= now || until - now > kLongestLock)
        return std::nullopt;
    return until;
}

}  // namespace cli

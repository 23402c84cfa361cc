#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace cli {

// After a write the board takes no request until its write lock ends, 0.5 s after the send.
// A command that ends on a write does not wait that out before it ends: it leaves a note of
// when the lock ends, one small file per port device in a folder of the user's own, and the
// next servocfg-cli on that device waits until then before its first request. So a script's
// `program download && write` loses nothing to the lock, and a command alone ends with its
// last reply. Without a folder (none could be made) a command waits the lock out instead.
class WriteLockNotes {
  public:
    using Clock = std::chrono::steady_clock;

    // No folder: nothing is noted, every command waits the lock out before it ends.
    WriteLockNotes() = default;
    explicit WriteLockNotes(std::filesystem::path folder) : folder_(std::move(folder)) {}

    [[nodiscard]] bool kept() const { return !folder_.empty(); }
    // Notes that the device's lock lasts until `until`; false when the note is not written.
    bool leave(const std::string& device, Clock::time_point until) const;
    // When the device's lock ends, if a note says it has not ended by `now`. A note that puts
    // the end further ahead than a lock lasts (one from before the machine restarted, or not
    // ours) is not believed.
    [[nodiscard]] std::optional<Clock::time_point> lock_end(const std::string& device,
                                                            Clock::time_point now) const;

  private:
    [[nodiscard]] std::filesystem::path file(const std::string& device) const;

    std::filesystem::path folder_;
};

}  // namespace cli

/*
 * Gathers what a session's commands did, sorted by slave address, and writes it out as one JSON
 * record per board. before() enters a board in boards_ when its address first comes up and, for a
 * writing command, keeps the parameter blocks in before_; after() uses both to build the command's
 * entry, so the two must be called as a pair around the command. Nothing reaches the disk until
 * finish(), which moves the commands out of the boards and so belongs once, at the end.
 */
#include "cli/session_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>

#include "cli/block_io.h"
#include "device/device_info_group.h"
#include "ui/system_error_text.h"

namespace cli {
namespace {

std::string local_time(const char* format) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // Sessions on several ports record from several threads; the C library's local time is
    // one buffer for them all.
    static std::mutex local_time_mutex;
    std::tm parts{};
    {
        std::lock_guard lock(local_time_mutex);
        // Copied while the lock is held, so the formatting below works on this thread's own parts.
        parts = *std::localtime(&now);
    }
    char text[32] = {};
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// Only letters, digits, '-' and '_' in a file name made of what a board said.
std::string file_safe(const std::string& text) {
    // Works byte by byte: "AB/1 x" becomes "AB_1_x", and a character of several UTF-8 bytes
    // becomes as many underscores.
    std::string safe;
    for (const char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    return safe.empty() ? std::string("unknown") : safe;
}

bool writes_blocks(Command command) {
    return command == Command::Write || command == Command::BackupLoad;
}

}  // namespace

SessionRecorder::SessionRecorder(std::string folder, std::string port, BoardSession& session)
    : folder_(std::move(folder)), port_(std::move(port)), session_(session) {}

Json SessionRecorder::read_blocks() {
    Json blocks = Json::object();
    for (const Block* b : parameter_blocks()) {
        // One block that cannot be read discards those already read, so a record holds the whole
        // set or an empty object, not a part that looks complete.
        if (read_block(session_, *b))
            return Json::object();
        Json words = Json::array();
        auto lock = session_.image().lock();
        for (std::uint16_t i = 0; i < b->count; ++i)
            words.push(
                static_cast<int>(session_.image().word(static_cast<std::uint8_t>(b->start + i))));
        blocks.set(std::string(b->name), std::move(words));
    }
    return blocks;
}

void SessionRecorder::before(const SessionCommand& /*command*/, const Options& options) {
    // Cleared ahead of the early return, so that blocks kept for one command cannot end up in the
    // entry of another.
    before_.reset();
    if (!on() || options.command == Command::Ports || options.command == Command::Keys ||
        options.command == Command::Scan)
        return;
    // The caller sets the address only after this method, so the identity and the blocks would
    // otherwise be asked of the previous command's board.
    session_.set_address(options.address);
    if (!boards_.contains(options.address)) {
        Board board;
        DeviceInfoGroup group(session_.pages());
        // A failed exchange leaves identity and firmware empty, but the board is entered all the
        // same: its commands are still recorded and it is not asked again.
        if (!session_.exchange([&] { group.Button7Click(); }, "read 0..4 (device information)")) {
            board.device_id = session_.form().text("Label28");
            board.firmware = session_.form().text("Label29");
        }
        board.met = local_time("%Y-%m-%dT%H:%M:%S");
        board.stamp = local_time("%Y%m%d-%H%M%S");
        boards_.emplace(options.address, std::move(board));
        order_.push_back(options.address);
    }
    if (writes_blocks(options.command))
        before_ = read_blocks();
}

void SessionRecorder::after(const SessionCommand& command, const Options& options, int code,
                            const std::string& output, const std::string& error) {
    const auto it = boards_.find(options.address);
    if (!on() || it == boards_.end())
        return;
    Json entry = Json::object()
                     .set("line", command.line)
                     .set("command", command.text)
                     .set("code", code)
                     .set("output", output);
    if (!error.empty())
        entry.set("error", error);
    // Set even when the first reading failed, then as an empty object. The second reading is made
    // whatever the command's code, since a failed write may have changed some blocks.
    if (before_) {
        entry.set("before", std::move(*before_));
        before_.reset();
        // The board takes no request while its write lock lasts, so the wait has to come before
        // the blocks are read again.
        session_.wait_until_free();
        entry.set("after", read_blocks());
    }
    // A download without verify gets no such member, which keeps "not checked" apart from "checked
    // and failed".
    if (options.command == Command::ProgramVerify ||
        (options.command == Command::ProgramDownload && options.verify))
        entry.set("program_verified", code == kDone);
    it->second.commands.push(std::move(entry));
}

std::optional<Failure> SessionRecorder::finish() {
    // The first record that cannot be written ends the loop, and the boards after it get no file.
    for (const std::uint8_t address : order_) {
        Board& board = boards_.at(address);
        const std::string text = Json::object()
                                     .set("port", port_)
                                     .set("address", static_cast<int>(address))
                                     .set("device_id", board.device_id)
                                     .set("firmware", board.firmware)
                                     .set("met", board.met)
                                     .set("commands", std::move(board.commands))
                                     .dump() +
                                 "\n";
        // Identifier "AB/1" at address 3 gives "AB_1-a3-20261218-130507"; a board whose identity
        // was not read starts with "unknown".
        const std::string stem = folder_ + "/" + file_safe(board.device_id) + "-a" +
                                 std::to_string(address) + "-" + board.stamp;
        // Made anew or not at all (O_EXCL), so an earlier record is never written over.
        int fd = -1;
        std::string path;
        int error = 0;
        for (int n = 1; fd < 0 && n < 1000; ++n) {
            path = stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".json";
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            error = errno;
            // Only a name already taken is worth another number: the first try has no suffix, then
            // come "-2" to "-999". Other errors, such as a missing folder, would meet the next
            // name too.
            if (fd < 0 && error != EEXIST)
                break;
        }
        if (fd < 0) {
            return Failure{kFileError, "cannot write the record " + path + ": " +
                                           ui::system_error_text(error != 0 ? error : EIO).en};
        }
        const auto size = static_cast<long>(text.size());
        const bool written = ::write(fd, text.data(), text.size()) == size;
        error = errno;
        // close() stands first so that the descriptor is released even when the write fell short.
        if (::close(fd) != 0 || !written) {
            return Failure{kFileError, "cannot write the record " + path + ": " +
                                           ui::system_error_text(error != 0 ? error : EIO).en};
        }
    }
    return std::nullopt;
}

}  // namespace cli

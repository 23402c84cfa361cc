/*
 * Turns one reply from the link into stored registers, window updates and calls to the hooks. A
 * damaged frame stops at a warning; an intact one is routed by its function code to the image and
 * page state, or to the download hooks. Window updates gather in one batch that is flushed last.
 * Image, page state and marks change under the image's lock, while the status listener is called
 * after its release.
 */
#include "device/reply_dispatcher.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device/display_steps.h"
#include "device/program_image.h"
#include "modbus/frames.h"
#include "modbus/hex_text.h"

namespace {

constexpr ui::Text kCrcError{"通信数据检测错误！", "Communication data detection error!"};
constexpr ui::Text kDeviceError{"设备回复错误！", "Device reply error！"};

}  // namespace

// The references are kept, so all five objects must outlive the dispatcher. Hooks and listener
// start as nullptr, and replies are handled without them.
ReplyDispatcher::ReplyDispatcher(COMMUNICATION& link, RegImage& image, ui::UiSink& ui,
                                 const std::atomic<std::uint8_t>& english, PageState& state)
    : link_(link), image_(image), ui_(ui), english_(english), state_(state) {}

void ReplyDispatcher::dispatch_reply() {
    if (auto taken = link_.take_reply())
        dispatch(*taken);
}

void ReplyDispatcher::dispatch(const COMMUNICATION::Reply& reply) {
    const std::span<const std::uint8_t> frame(reply.bytes);
    const bool english = english_ != 0;
    // A download must not go on past a chunk the board may not have taken.
    const bool chunk =
        (reply.function == modbus::kWriteMemory || reply.function == modbus::kReadMemory) &&
        hooks_ != nullptr;
    // Judged by the reply's recorded function and not by frame[1], which may be damaged or, in an
    // exception, carries the code with its top bit set (0x83 for a read, 0x03).
    const bool registers = reply.function == modbus::kReadHolding ||
                           reply.function == modbus::kWriteMultiple ||
                           reply.function == modbus::kWriteSingle;
    BlockRunHooks* const run = registers ? run_hooks_ : nullptr;
    if (!modbus::reply_intact(frame)) {
        // The call waits for the box, so the hooks below hear of the failure only after it is
        // dismissed.
        ui_.show(ui::warning(kCrcError, english), true);
        if (chunk)
            hooks_->download_refused(reply.start_addr);
        if (run != nullptr)
            run->refused(reply.start_addr);
        // Leaving here keeps a damaged frame out of the image, the page state and Edit2.
        return;
    }
    // The fields of one reply and its frame reach the window together.
    ui::UpdateBatch shown(ui_);
    switch (frame[1]) {
        case modbus::kReadHolding:
            if (run != nullptr && run->board_only(reply.start_addr)) {
                const auto words = words_of(frame, reply);
                // A reply that runs past the image is left out whole: from 250, six words fit and
                // seven do not. The run still gets its words.
                if (reply.start_addr + words.size() <= RegImage::kSize)
                    state_.board_read(state_.board_at(frame[0]),
                                      static_cast<std::uint8_t>(reply.start_addr), words);
                run->answered(reply.start_addr, frame[1], words);
                break;
            }
            // Storing comes first, so the run finds image and page state up to date when
            // answered() is called.
            store_registers(frame, reply, shown);
            if (run != nullptr)
                run->answered(reply.start_addr, frame[1], words_of(frame, reply));
            break;
        case modbus::kWriteSingle:
        case modbus::kWriteMultiple:
            show_written(frame, shown);
            if (run != nullptr)
                run->answered(reply.start_addr, frame[1], {});
            break;
        case modbus::kReadMemory:
            // The order of the tests matters: verify_read must see each reply first, and only one
            // it does not claim, from kProgramBase, is shown as program information.
            if (hooks_ != nullptr && !hooks_->verify_read(reply.start_addr, frame) &&
                reply.start_addr == kProgramBase) {
                hooks_->show_program_info(frame, shown);
            }
            break;
        case modbus::kWriteMemory:
            if (hooks_ != nullptr)
                hooks_->advance_download(reply.start_addr);
            break;
        default:
            // An exception reply lands here. It is intact, so unlike a damaged frame it still
            // reaches Edit2 below.
            ui_.show(ui::warning(kDeviceError, english), true);
            if (chunk)
                hooks_->download_refused(reply.start_addr);
            if (run != nullptr)
                run->refused(reply.start_addr);
            break;
    }
    shown.update(ui::ControlUpdate::set_text("Edit2", modbus::hex_text(frame)));
    shown.flush();
}

std::vector<std::uint16_t> ReplyDispatcher::words_of(std::span<const std::uint8_t> frame,
                                                     const COMMUNICATION::Reply& reply) {
    std::vector<std::uint16_t> words;
    if (frame.size() < 5)
        return words;
    // The smallest of three limits wins. A 9-byte frame has 9 - 5 = 4 data bytes, so a byte count
    // of 6 still gives two words.
    const std::size_t data_bytes =
        std::min<std::size_t>({frame[2], frame.size() - 5, reply.data_bytes});
    // Words arrive high byte first: 0x01, 0x2C becomes 300. An odd last byte is dropped.
    for (std::size_t h = 0; h < data_bytes / 2; ++h)
        words.push_back(static_cast<std::uint16_t>(frame[3 + 2 * h] << 8 | frame[4 + 2 * h]));
    return words;
}

void ReplyDispatcher::store_registers(std::span<const std::uint8_t> frame,
                                      const COMMUNICATION::Reply& reply, ui::UiSink& shown) {
    const std::uint32_t start = reply.start_addr;
    // Address, function, byte count and CRC: a frame shorter than that carries no data. A
    // byte count that claims more data than the frame holds is cut to what is there.
    if (frame.size() < 5)
        return;
    // Nor is more taken than the request asked for.
    const std::size_t data_bytes =
        std::min<std::size_t>({frame[2], frame.size() - 5, reply.data_bytes});
    const std::size_t count = data_bytes / 2;
    const bool english = english_ != 0;
    std::string phase_text;
    std::optional<StatusSample> sample;
    // Loaded once, so the test and the later call use the same pointer even if another thread
    // changes the listener meanwhile.
    StatusListener* const listener = status_listener_;
    {
        auto lock = image_.lock();
        std::vector<std::uint16_t> words;
        for (std::size_t h = 0; h < count; ++h) {
            const std::uint32_t address = start + h;
            if (address >= RegImage::kSize)
                break;  // never past the image
            words.push_back(static_cast<std::uint16_t>(frame[3 + 2 * h] << 8 | frame[4 + 2 * h]));
            image_.set_word(static_cast<std::uint8_t>(address), words.back());
        }
        // The reply is the board's at the address it came from (the request's).
        const BoardKey board = state_.board_at(frame[0]);
        const auto kept = words.empty()
                              ? std::vector<std::uint8_t>{}
                              : state_.read_stored(board, static_cast<std::uint8_t>(start), words);
        // A second pass, because a pair needs both words in the image before it is shown.
        for (std::size_t h = 0; h < words.size(); ++h) {
            const auto a = static_cast<std::uint8_t>(start + h);
            // A field edited while the read was on its way keeps what the operator typed.
            if (std::find(kept.begin(), kept.end(), a) == kept.end())
                show_register(a, image_, shown, english, phase_text);
        }
        if (!words.empty()) {
            if (start == 0)
                state_.identity_read(board, words[0]);
            for (auto& mark : state_.tab_marks(english))
                shown.update(std::move(mark));
            for (auto& mark : state_.field_marks())
                shown.update(std::move(mark));
            for (auto& mark : state_.source_marks(english))
                shown.update(std::move(mark));
        }
        // Taken under the same lock as the stores: every value comes from this reply.
        if (listener != nullptr && read_covers_status_series(start, count))
            sample = status_sample_of(image_, std::chrono::steady_clock::now());
    }
    // Called after the lock is released, so the listener does not hold up other users of the
    // image.
    if (sample)
        listener->on_status_sample(*sample);
}

void ReplyDispatcher::show_written(std::span<const std::uint8_t> frame, ui::UiSink& shown) {
    // The acknowledgement echoes the start, and the count (16) or the value (06).
    if (frame.size() < 8)
        return;
    const auto start = static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
    // For function 16, bytes 00 40 00 13 mean start 64, count 19. For 06 the second pair is a
    // value, so the count is 1.
    const std::uint16_t count = frame[1] == modbus::kWriteMultiple
                                    ? static_cast<std::uint16_t>(frame[4] << 8 | frame[5])
                                    : 1;
    // Without this the cast to 8 bits below would turn 300 into 44 and touch the wrong register.
    if (start >= RegImage::kSize)
        return;
    const bool english = english_ != 0;
    auto lock = image_.lock();
    std::string phase_text;
    // A function 16 acknowledgement carries no values, so the words come from the page state, and
    // the image takes them only now.
    for (const auto& [address, word] :
         state_.write_acknowledged(static_cast<std::uint8_t>(start), count)) {
        image_.set_word(address, word);
        show_register(address, image_, shown, english, phase_text);
    }
    for (auto& mark : state_.tab_marks(english))
        shown.update(std::move(mark));
    for (auto& mark : state_.field_marks())
        shown.update(std::move(mark));
    for (auto& mark : state_.source_marks(english))
        shown.update(std::move(mark));
}

#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "device/page_state.h"
#include "device/reg_image.h"
#include "device/status_sample.h"
#include "link/communication.h"
#include "ui/ui_sink.h"

// What the program download does with memory replies. start_addr is the start of the
// request that the reply answers.
class DownloadHooks {
  public:
    virtual ~DownloadHooks() = default;
    // An intact 0x40 reply to the program information read; what it shows joins `shown`,
    // the reply's batch of updates.
    virtual void show_program_info(std::span<const std::uint8_t> reply, ui::UiSink& shown) = 0;
    // An intact 0x40 reply, offered first to a read-back after a download: true when it was
    // the read-back's, which then owns it.
    virtual bool verify_read(std::uint32_t /*start_addr*/,
                             std::span<const std::uint8_t> /*reply*/) {
        return false;
    }
    // An intact 0x41 acknowledgement of a download chunk.
    virtual void advance_download(std::uint32_t start_addr) = 0;
    // A 0x41 or 0x40 request was answered with a damaged frame or an exception, and its
    // warning has been dismissed: the board did not take the chunk (or give it back).
    virtual void download_refused(std::uint32_t start_addr) = 0;
};

// What a run of block requests (a comparison, a write of every page) does with the replies to
// its reads and writes. start is the start of the request that the reply answers.
class BlockRunHooks {
  public:
    virtual ~BlockRunHooks() = default;
    // A read that only learns what the board holds: its words go to the page state's board
    // side and nothing is shown.
    [[nodiscard]] virtual bool board_only(std::uint32_t start) const = 0;
    // An intact reply to a read (its words) or a write (no words), after it was stored.
    virtual void answered(std::uint32_t start, std::uint8_t function,
                          std::span<const std::uint16_t> words) = 0;
    // A read or write was answered with a damaged frame or an exception, and its warning has
    // been dismissed.
    virtual void refused(std::uint32_t start) = 0;
};

// Checks the reply that the link handed on, stores a read reply in the image, shows each
// register and the frame, and tells the page state what the board now holds. Runs on the worker
// thread; boxes are waited for.
class ReplyDispatcher {
  public:
    ReplyDispatcher(COMMUNICATION& link, RegImage& image, ui::UiSink& ui,
                    const std::atomic<std::uint8_t>& english, PageState& state);

    void set_download_hooks(DownloadHooks* hooks) { hooks_ = hooks; }
    void set_block_run_hooks(BlockRunHooks* hooks) { run_hooks_ = hooks; }
    // Who receives each stored status reply as a sample; nullptr: nobody, and no sample is
    // made. Callable from any thread; a listener taken away may still receive the sample of
    // a reply being stored at that moment, so it must outlive the dispatcher's thread.
    void set_status_listener(StatusListener* listener) { status_listener_ = listener; }

    // Does nothing when no reply waits.
    void dispatch_reply();
    // Checks, stores and shows one reply taken from the link.
    void dispatch(const COMMUNICATION::Reply& reply);

  private:
    // The words of a read reply, as many as the request asked for and the frame holds.
    [[nodiscard]] static std::vector<std::uint16_t> words_of(std::span<const std::uint8_t> frame,
                                                             const COMMUNICATION::Reply& reply);
    void store_registers(std::span<const std::uint8_t> frame, const COMMUNICATION::Reply& reply,
                         ui::UiSink& shown);
    // The board acknowledged a write: the fields of it show what the board now holds.
    void show_written(std::span<const std::uint8_t> frame, ui::UiSink& shown);

    COMMUNICATION& link_;
    RegImage& image_;
    ui::UiSink& ui_;
    const std::atomic<std::uint8_t>& english_;
    PageState& state_;
    DownloadHooks* hooks_ = nullptr;
    BlockRunHooks* run_hooks_ = nullptr;
    std::atomic<StatusListener*> status_listener_{nullptr};
};

#include "download/pro_load.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "modbus/frames.h"
#include "ui/message_box.h"

namespace {

constexpr ui::Text kDownloaded{"程序下载成功！", "Program downloaded successfully！"};
constexpr ui::Text kPartial{"程序下载未完成：板上程序不完整，请重新下载！",
                            "Download incomplete: the board holds a partial program, download "
                            "again!"};
constexpr ui::Text kVerified{"程序下载成功，校验一致！",
                             "Program downloaded and verified successfully！"};
constexpr ui::Text kDiffers{"程序校验失败！地址 0x%08X：应为 0x%08X，读出 0x%08X",
                            "Verify failed! Address 0x%08X: expected 0x%08X, read 0x%08X"};

constexpr ui::Text kStoppedByOperator{"程序下载已停止。", "Program download stopped."};

constexpr std::uint32_t kRecordWords = 4;
constexpr std::uint32_t kRecordBytes = 16;
constexpr std::uint32_t kImageRecords = kProgramWords / kRecordWords;

}  // namespace

std::optional<LineOperation::Kind> PRO_LOAD::start(const ProgramImage& image, ui::UiSink& ui,
                                                   bool read_back, std::uint8_t slave) {
    std::lock_guard guard(mutex_);
    // A restart keeps the run it restarts; anything else must be the only operation.
    if (state_.active == 0 && line_ != nullptr) {
        if (auto running = line_->begin(LineOperation::Kind::Download))
            return running;
    }
    program_ = image;
    stop_requested_ = false;
    state_ = {1, 0, 0};
    awaiting_ = false;
    chunk_address_ = 0;
    slave_ = slave;
    chunks_sent_ = 0;
    chunks_acknowledged_ = 0;
    read_back_ = read_back;
    ended_ = Ended::Running;
    difference_ = {};
    // Made under the lock: a download that ends on the worker right now closes its window
    // before this one opens it.
    ui.update(ui::ControlUpdate::select("ProgressBar1", 0));
    ui.update(ui::ControlUpdate::show("Form1", true));
    return std::nullopt;
}

void PRO_LOAD::request_stop() {
    std::lock_guard guard(mutex_);
    if (state_.active != 0)
        stop_requested_ = true;
}

std::uint32_t PRO_LOAD::total_records() const {
    // A copy of a loaded program always fits; the bound keeps every chunk inside the image.
    const std::uint32_t steps = program_[0];
    return steps >= kImageRecords ? kImageRecords : steps + 1;
}

void PRO_LOAD::pump(COMMUNICATION& link, ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    if (state_.active == 0)
        return;
    if (!link.port_open()) {
        // Closed under a running download, a chunk in flight or not: nothing would ever
        // end it.
        const bool partial = partial_locked();
        end_locked(ui);
        guard.unlock();
        ui.show(ui::warning(ui::kPortNotOpen, english), true);
        if (partial)
            ui.show(ui::warning(kPartial, english), true);
        return;
    }
    if (awaiting_)
        return;
    if (stop_requested_) {
        const bool partial = partial_locked();
        end_locked(ui);
        guard.unlock();
        ui.show(ui::warning(kStoppedByOperator, english), true);
        if (partial)
            ui.show(ui::warning(kPartial, english), true);
        return;
    }
    const std::uint32_t total = total_records();
    if (state_.next_record >= total)
        return;
    auto command = link.command(false);
    if (!command)
        return;  // busy (or closed this instant: the next pass ends it)
    command.to(slave_);
    const std::uint32_t remaining = total - state_.next_record;
    const std::uint32_t records = remaining > kChunkRecords ? kChunkRecords : remaining;
    const std::uint32_t address = kProgramBase + kRecordBytes * state_.next_record;
    if (state_.reading_back != 0) {
        // A read changes nothing on the board: no write lock, the next goes at the reply.
        command.read_memory(address, static_cast<std::uint16_t>(kRecordWords * records));
    } else {
        command.raise_write_lock();
        ++chunks_sent_;
        command.write_memory(address,
                             std::span<const std::uint32_t>(program_).subspan(
                                 kRecordWords * state_.next_record, kRecordWords * records));
    }
    awaiting_ = true;
    chunk_address_ = address;
    state_.next_record = static_cast<std::uint16_t>(state_.next_record + kChunkRecords);
}

bool PRO_LOAD::answers_chunk(std::uint32_t start_addr) const {
    return state_.active == 1 && awaiting_ && start_addr == chunk_address_;
}

bool PRO_LOAD::check_read_back(std::uint32_t start_addr, std::span<const std::uint8_t> reply,
                               ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    if (state_.reading_back == 0 || !answers_chunk(start_addr))
        return false;
    awaiting_ = false;
    // The link took only a reply with the byte count asked for, so every word of the chunk
    // is there.
    const std::vector<std::uint32_t> words = modbus::memory_reply_words(reply);
    const std::uint32_t first = (start_addr - kProgramBase) / 4;
    for (std::size_t i = 0; i < words.size() && first + i < kProgramWords; ++i) {
        const std::uint32_t read = words[i];
        const std::uint32_t expected = program_[first + i];
        if (read == expected)
            continue;
        const Difference found{start_addr + 4 * static_cast<std::uint32_t>(i), expected, read};
        difference_ = found;
        end_locked(ui, Ended::Differs);
        guard.unlock();
        const ui::MessageBox box = ui::warning(kDiffers, english);
        char text[160];
        std::snprintf(text, sizeof text, kDiffers.pick(english), found.address, found.expected,
                      found.read);
        ui.show({box.kind, box.title, text, box.icon}, true);
        return true;
    }
    const std::uint32_t total = total_records();
    if (state_.next_record < total) {
        const auto percent = static_cast<int>(std::uint32_t{state_.next_record} * 100 / total);
        ui.update(ui::ControlUpdate::select("ProgressBar1", percent));
        return true;
    }
    ui.update(ui::ControlUpdate::select("ProgressBar1", 100));
    end_locked(ui, Ended::Verified);
    guard.unlock();
    ui.show(ui::confirmation(kVerified, english), true);
    return true;
}

void PRO_LOAD::advance_download(std::uint32_t start_addr, ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    if (!answers_chunk(start_addr))
        return;
    awaiting_ = false;
    ++chunks_acknowledged_;
    const std::uint32_t total = total_records();
    if (state_.next_record < total) {
        const auto percent = static_cast<int>(std::uint32_t{state_.next_record} * 100 / total);
        ui.update(ui::ControlUpdate::select("ProgressBar1", percent));
        return;
    }
    if (read_back_) {
        // Every chunk is on the board: now read them back, the bar starting over.
        state_.reading_back = 1;
        state_.next_record = 0;
        ui.update(ui::ControlUpdate::select("ProgressBar1", 0));
        return;
    }
    ui.update(ui::ControlUpdate::select("ProgressBar1", 100));
    // Idle before the box rather than after it: a download started while the box is up
    // must not be ended by it.
    end_locked(ui, Ended::Downloaded);
    guard.unlock();
    ui.show(ui::confirmation(kDownloaded, english), true);
}

bool PRO_LOAD::stop(ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    if (state_.active == 0)
        return false;
    const bool partial = partial_locked();
    end_locked(ui);
    guard.unlock();
    if (partial)
        ui.show(ui::warning(kPartial, english), true);
    return true;
}

bool PRO_LOAD::stop_for(std::uint32_t start_addr, ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    if (!answers_chunk(start_addr))
        return false;
    const bool partial = partial_locked();
    end_locked(ui);
    guard.unlock();
    if (partial)
        ui.show(ui::warning(kPartial, english), true);
    return true;
}

bool PRO_LOAD::partial_locked() const {
    // A chunk whose acknowledgement was lost may still have been stored; once all were
    // acknowledged, the read-back changes nothing on the board.
    return chunks_sent_ > 0 && state_.reading_back == 0;
}

void PRO_LOAD::end_locked(ui::UiSink& ui, Ended how) {
    state_.active = 0;
    state_.reading_back = 0;
    ended_ = how;
    awaiting_ = false;
    stop_requested_ = false;
    ui.update(ui::ControlUpdate::show("Form1", false));
    if (line_ != nullptr)
        line_->end(LineOperation::Kind::Download);
}

PRO_LOAD::State PRO_LOAD::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

PRO_LOAD::Ended PRO_LOAD::ended() const {
    std::lock_guard guard(mutex_);
    return ended_;
}

PRO_LOAD::Difference PRO_LOAD::difference() const {
    std::lock_guard guard(mutex_);
    return difference_;
}

std::uint32_t PRO_LOAD::records() const {
    std::lock_guard guard(mutex_);
    return state_.active == 1 ? total_records() : 0;
}

std::uint32_t PRO_LOAD::chunks_acknowledged() const {
    std::lock_guard guard(mutex_);
    return chunks_acknowledged_;
}

std::uint32_t PRO_LOAD::chunks() const {
    std::lock_guard guard(mutex_);
    return (total_records() + kChunkRecords - 1) / kChunkRecords;
}

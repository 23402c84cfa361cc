#include "download/pro_load.h"

#include <span>

#include "ui/message_box.h"

namespace {

constexpr ui::Text kDownloaded{"程序下载成功！", "Program downloaded successfully！"};
constexpr ui::Text kPortNotOpen{"串口未打开！", "Serial port not open！"};

constexpr std::uint32_t kRecordWords = 4;
constexpr std::uint32_t kRecordBytes = 16;
constexpr std::uint32_t kImageRecords = kProgramWords / kRecordWords;

}  // namespace

void PRO_LOAD::start(const ProgramImage& image, ui::UiSink& ui) {
    std::lock_guard guard(mutex_);
    program_ = image;
    state_ = {1, 0};
    awaiting_ = false;
    chunk_address_ = 0;
    // Made under the lock: a download that ends on the worker right now closes its window
    // before this one opens it.
    ui.update(ui::ControlUpdate::select("ProgressBar1", 0));
    ui.update(ui::ControlUpdate::show("Form1", true));
}

std::uint32_t PRO_LOAD::total_records() const {
    // A copy of a loaded program always fits; the bound keeps every chunk inside the image.
    const std::uint32_t steps = program_[0];
    return steps >= kImageRecords ? kImageRecords : steps + 1;
}

void PRO_LOAD::pump(COMMUNICATION& link, ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    const std::uint32_t total = total_records();
    if (state_.active == 0 || awaiting_ || state_.next_record >= total)
        return;
    auto command = link.command(false);
    if (!command) {
        if (link.port_open())
            return;  // busy: the release of the link wakes the worker again
        // Closed under a running download: nothing would ever end it.
        end_locked(ui);
        guard.unlock();
        ui.show(ui::warning(kPortNotOpen, english), true);
        return;
    }
    const std::uint32_t remaining = total - state_.next_record;
    const std::uint32_t records = remaining > kChunkRecords ? kChunkRecords : remaining;
    const std::uint32_t address = kProgramBase + kRecordBytes * state_.next_record;
    command.raise_write_lock();
    command.write_memory(address, std::span<const std::uint32_t>(program_).subspan(
                                      kRecordWords * state_.next_record, kRecordWords * records));
    awaiting_ = true;
    chunk_address_ = address;
    state_.next_record = static_cast<std::uint16_t>(state_.next_record + kChunkRecords);
}

bool PRO_LOAD::answers_chunk(std::uint32_t start_addr) const {
    return state_.active == 1 && awaiting_ && start_addr == chunk_address_;
}

void PRO_LOAD::advance_download(std::uint32_t start_addr, ui::UiSink& ui, bool english) {
    std::unique_lock guard(mutex_);
    if (!answers_chunk(start_addr))
        return;
    awaiting_ = false;
    const std::uint32_t total = total_records();
    if (state_.next_record < total) {
        const auto percent = static_cast<int>(std::uint32_t{state_.next_record} * 100 / total);
        ui.update(ui::ControlUpdate::select("ProgressBar1", percent));
        return;
    }
    ui.update(ui::ControlUpdate::select("ProgressBar1", 100));
    // Idle before the box rather than after it: a download started while the box is up
    // must not be ended by it.
    end_locked(ui);
    guard.unlock();
    ui.show(ui::confirmation(kDownloaded, english), true);
}

bool PRO_LOAD::stop(ui::UiSink& ui) {
    std::lock_guard guard(mutex_);
    if (state_.active == 0)
        return false;
    end_locked(ui);
    return true;
}

bool PRO_LOAD::stop_for(std::uint32_t start_addr, ui::UiSink& ui) {
    std::lock_guard guard(mutex_);
    if (!answers_chunk(start_addr))
        return false;
    end_locked(ui);
    return true;
}

void PRO_LOAD::end_locked(ui::UiSink& ui) {
    state_.active = 0;
    awaiting_ = false;
    ui.update(ui::ControlUpdate::show("Form1", false));
}

PRO_LOAD::State PRO_LOAD::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

/*
 * Couples the link's commands with the register image and the page state. A live command takes the
 * transaction lock, then the image's; the page fills the image, and a send records in the page
 * state what is leaving before it passes the request on. Sending or failing releases the image's
 * lock, and destruction releases it where neither happened.
 */
#include "device/page_command.h"

#include <vector>

#include "device/board_key.h"
#include "ui/language_tables.h"

PageCommand PageLink::command(bool warn_closed) {
    return PageCommand(link_.command(warn_closed), image_, state_);
}

bool PageLink::confirm_board(int page) const {
    const auto others = state_.page_from_other(page);
    // With no values from another board, or no way to ask set, the write goes ahead without a
    // question.
    if (others.empty() || !ask_)
        return true;
    const bool english = link_.english();
    const ui::Caption* caption = ui::find_caption("TabSheet" + std::to_string(page + 1));
    const std::string text =
        other_board_question({caption != nullptr ? caption->pick(english) : std::to_string(page)},
                             others, state_.board_in_use(), english);
    // The text is already in the chosen language, so it serves for both.
    return ask_(ui::warning({text.c_str(), text.c_str()}, english));
}

PageCommand::PageCommand(Command command, RegImage& image, PageState& state)
    : command_(std::move(command)), image_(&image), state_(&state) {
    // Lock order: the transaction lock (held by a live command) before the image's.
    if (command_)
        image_lock_ = image.lock();
}

void PageCommand::release_image() {
    // A command that never went live holds no lock, and unlocking a unique_lock that owns none
    // throws.
    if (image_lock_.owns_lock())
        image_lock_.unlock();
}

void PageCommand::read_registers(std::uint16_t start, std::uint16_t count) {
    // Before the request leaves: an edit made from now on outlives its reply.
    if (command_ && start + count <= RegImage::kSize)
        state_->read_sent(static_cast<std::uint8_t>(start), count);
    command_.read_registers(start, count);
    release_image();
}

void PageCommand::write_register(std::uint8_t address) {
    if (command_) {
        const std::uint16_t word = image_->word(address);
        // Before the request leaves: its acknowledgement may be handled at once.
        state_->write_sent(state_->board_at(command_.slave()), address, std::span(&word, 1));
        command_.write_register(address, word);
    }
    release_image();
}

void PageCommand::write_registers(std::uint8_t start, std::uint16_t count) {
    // A range past the image's end is neither recorded nor sent; just the lock is released.
    if (command_ && start + count <= RegImage::kSize) {
        std::vector<std::uint16_t> words(count);
        for (std::uint16_t i = 0; i < count; ++i)
            words[i] = image_->word(static_cast<std::uint8_t>(start + i));
        state_->write_sent(state_->board_at(command_.slave()), start, words);
        command_.write_registers(start, words);
    }
    release_image();
}

void PageCommand::fail(std::string message) {
    release_image();
    command_.fail(std::move(message));
}

void PageCommand::fail(ui::MessageBox box) {
    release_image();
    command_.fail(std::move(box));
}

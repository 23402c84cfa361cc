#include "device/page_command.h"

#include <vector>

PageCommand PageLink::command(bool warn_closed) {
    return PageCommand(link_.command(warn_closed), image_, state_);
}

PageCommand::PageCommand(Command command, RegImage& image, PageState& state)
    : command_(std::move(command)), image_(&image), state_(&state) {
    // Lock order: the transaction lock (held by a live command) before the image's.
    if (command_)
        image_lock_ = image.lock();
}

void PageCommand::release_image() {
    if (image_lock_.owns_lock())
        image_lock_.unlock();
}

void PageCommand::read_registers(std::uint16_t start, std::uint16_t count) {
    command_.read_registers(start, count);
    release_image();
}

void PageCommand::write_register(std::uint8_t address) {
    if (command_) {
        const std::uint16_t word = image_->word(address);
        // Before the request leaves: its acknowledgement may be handled at once.
        state_->write_sent(address, std::span(&word, 1));
        command_.write_register(address, word);
    }
    release_image();
}

void PageCommand::write_registers(std::uint8_t start, std::uint16_t count) {
    if (command_ && start + count <= RegImage::kSize) {
        std::vector<std::uint16_t> words(count);
        for (std::uint16_t i = 0; i < count; ++i)
            words[i] = image_->word(static_cast<std::uint8_t>(start + i));
        state_->write_sent(start, words);
        command_.write_registers(start, words);
    }
    release_image();
}

void PageCommand::fail(std::string message) {
    release_image();
    command_.fail(std::move(message));
}

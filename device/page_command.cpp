#include "device/page_command.h"

#include <vector>

PageCommand PageLink::command(bool warn_closed) {
    return PageCommand(link_.command(warn_closed), image_);
}

PageCommand::PageCommand(Command command, RegImage& image)
    : command_(std::move(command)), image_(&image) {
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
    if (command_)
        command_.write_register(address, image_->word(address));
    release_image();
}

void PageCommand::write_registers(std::uint8_t start, std::uint16_t count) {
    if (command_ && start + count <= RegImage::kSize) {
        std::vector<std::uint16_t> words(count);
        for (std::uint16_t i = 0; i < count; ++i)
            words[i] = image_->word(static_cast<std::uint8_t>(start + i));
        command_.write_registers(start, words);
    }
    release_image();
}

void PageCommand::fail(std::string message) {
    release_image();
    command_.fail(std::move(message));
}

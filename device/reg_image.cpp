/*
 * Keeps the register words behind one mutex and gives access by word, by byte or as a 32-bit pair
 * with the high half at the lower address. Each call is atomic on its own; two calls in a row are
 * not.
 */
#include "device/reg_image.h"

std::uint16_t RegImage::word(std::uint8_t address) const {
    std::lock_guard guard(mutex_);
    return words_[address];
}

void RegImage::set_word(std::uint8_t address, std::uint16_t value) {
    std::lock_guard guard(mutex_);
    words_[address] = value;
}

std::uint8_t RegImage::high_byte(std::uint8_t address) const {
    return static_cast<std::uint8_t>(word(address) >> 8);
}

std::uint8_t RegImage::low_byte(std::uint8_t address) const {
    return static_cast<std::uint8_t>(word(address));
}

void RegImage::set_high_byte(std::uint8_t address, std::uint8_t value) {
    std::lock_guard guard(mutex_);
    // The low byte is kept under the same lock: 0x12 set into 0x00CD gives 0x12CD.
    words_[address] = static_cast<std::uint16_t>(value << 8 | (words_[address] & 0x00FF));
}

void RegImage::set_low_byte(std::uint8_t address, std::uint8_t value) {
    std::lock_guard guard(mutex_);
    words_[address] = static_cast<std::uint16_t>((words_[address] & 0xFF00) | value);
}

std::uint32_t RegImage::pair(std::uint8_t address) const {
    std::lock_guard guard(mutex_);
    const std::uint32_t high = words_[address];
    // The last address has no word after it, so the low half reads as 0.
    const std::uint32_t low = address < kSize - 1 ? words_[address + 1u] : 0;
    // Words 0x0001 and 0x86A0 give 0x000186A0, which is 100000.
    return high << 16 | low;
}

void RegImage::set_pair(std::uint8_t address, std::uint32_t value) {
    std::lock_guard guard(mutex_);
    words_[address] = static_cast<std::uint16_t>(value >> 16);
    // At the last address only the high half is stored.
    if (address < kSize - 1) {
        words_[address + 1u] = static_cast<std::uint16_t>(value);
    }
}

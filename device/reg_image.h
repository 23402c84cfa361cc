#pragma once

#include <array>
#include <cstdint>
#include <mutex>

// The mirror of the board's 256 holding registers, indexed by register address.
// One mutex guards it; callers that need several operations as one step hold lock().
class RegImage {
  public:
    static constexpr std::size_t kSize = 256;

    [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() const {
        return std::unique_lock(mutex_);
    }

    [[nodiscard]] std::uint16_t word(std::uint8_t address) const;
    void set_word(std::uint8_t address, std::uint16_t value);
    [[nodiscard]] std::uint8_t high_byte(std::uint8_t address) const;
    [[nodiscard]] std::uint8_t low_byte(std::uint8_t address) const;
    void set_high_byte(std::uint8_t address, std::uint8_t value);
    void set_low_byte(std::uint8_t address, std::uint8_t value);
    // A 32-bit pair: the high word at address, the low word at address + 1 (address <= 254).
    [[nodiscard]] std::uint32_t pair(std::uint8_t address) const;
    [[nodiscard]] std::int32_t signed_pair(std::uint8_t address) const {
        return static_cast<std::int32_t>(pair(address));
    }
    void set_pair(std::uint8_t address, std::uint32_t value);

  private:
    mutable std::recursive_mutex mutex_;
    std::array<std::uint16_t, kSize> words_{};
};

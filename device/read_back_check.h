#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A register that reads back other than it was written.
struct ReadBackDifference {
    std::uint8_t address;
    std::string_view key;  // its backup key; empty for a register without one
    std::uint16_t expected;
    std::uint16_t read;

    bool operator==(const ReadBackDifference&) const = default;
};

// Compares a block's words read back from `start` with those written, word by word. A word
// the reply did not bring counts as differing, read as 0.
[[nodiscard]] std::vector<ReadBackDifference> read_back_differences(
    std::uint8_t start, std::span<const std::uint16_t> expected,
    std::span<const std::uint16_t> read);

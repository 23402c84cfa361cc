#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The words of a user program of `steps` process steps: the header (steps, version and two
// words of its own), then steps whose words differ in every byte, so that a word sent to the
// wrong place or in the wrong byte order shows. `salt` tells two programs apart.
inline std::vector<std::uint32_t> sample_program(std::uint32_t steps, std::uint32_t version = 123,
                                                 std::uint32_t salt = 0) {
    std::vector<std::uint32_t> words{steps, version, 0xA1B2C3D4u ^ salt, 0x01020304u + salt};
    for (std::uint32_t r = 1; r <= steps; ++r) {
        for (std::uint32_t k = 0; k < 4; ++k)
            words.push_back(((r << 2 | k) * 2654435761u) ^ (salt * 0x9E3779B9u));
    }
    return words;
}

// Writes words as a program file: four bytes each, least significant first.
inline void write_program(const std::string& path, const std::vector<std::uint32_t>& words) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint32_t w : words) {
        const char bytes[] = {static_cast<char>(w), static_cast<char>(w >> 8),
                              static_cast<char>(w >> 16), static_cast<char>(w >> 24)};
        out.write(bytes, sizeof bytes);
    }
}

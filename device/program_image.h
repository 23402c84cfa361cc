#pragma once

#include <array>
#include <cstdint>

// The loaded user program: 2048 32-bit words (512 records of 16 bytes); word 0 belongs to
// the board's memory address 0x0803C000.
inline constexpr std::uint32_t kProgramBase = 0x0803C000;
inline constexpr std::size_t kProgramWords = 2048;
using ProgramImage = std::array<std::uint32_t, kProgramWords>;

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The board's program memory from 0x0803C000 on, `words` 32-bit words of it, read through a
// link of our own on the simulator's device (libmodbus has no function 0x40). servocfg's
// port must be closed meanwhile: the device opens exclusively. nullopt when a read fails.
// slave: the board's address (servosim --also-address serves a second one).
[[nodiscard]] std::optional<std::vector<std::uint32_t>> read_program_memory(
    const std::string& device, std::size_t words, std::uint8_t slave = 1);

// The program memory that a servosim state file holds (its "mem" records), `words` words
// from 0x0803C000 on; the words the file does not name are 0.
[[nodiscard]] std::vector<std::uint32_t> state_program_memory(const std::string& state_text,
                                                              std::size_t words);

// A function 0x41 request as servosim logged it (--verbose).
struct LoggedChunk {
    std::uint32_t address = 0;
    std::size_t words = 0;
    bool operator==(const LoggedChunk&) const = default;
};
[[nodiscard]] std::vector<LoggedChunk> logged_chunks(const std::string& sim_stderr);

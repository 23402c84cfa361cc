#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/fault_injector.h"

namespace sim {

// What the servosim command line asks for.
struct SimOptions {
    std::uint8_t address = 1;
    std::string name = "ttySIM0";
    bool name_given = false;
    std::string device;  // empty: serve on a new pseudo-terminal
    unsigned baud = 9600;
    // Character framing of the line: parity 'N', 'E' or 'O', and 1 or 2 stop bits.
    char parity = 'N';
    unsigned stop_bits = 1;
    // Behave as if on a real line at `baud`: requests count as received when their last
    // character would have arrived, and reply bytes leave one character time apart.
    bool wire = false;
    // Also serve the board over TCP at HOST:PORT (RTU frames unchanged, as a serial device
    // server's raw mode); only on loopback unless tcp_any.
    std::string tcp;
    bool tcp_any = false;
    std::string state_file;
    std::optional<std::uint16_t> fault_code;
    // The board's device identifier (register 0); nullopt: the model's default.
    std::optional<std::uint16_t> id;
    // A second board on the same line, with its own registers, program memory and (when
    // given) device identifier.
    std::optional<std::uint8_t> also_address;
    std::optional<std::uint16_t> also_id;
    // Download chunk N (8 records, at 0x0803C000 + 128 N) is stored with damaged words.
    std::optional<std::uint16_t> weak_chunk;
    // A write of register 113 moves the board to that slave address, as on a real board.
    bool follow_address = false;
    bool seed_given = false;
    FaultSettings faults;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Start, 8 data, parity and stop bits: 10 for 8N1, 11 for 8E1, 8O1 and 8N2.
[[nodiscard]] unsigned bits_per_character(const SimOptions& o);

struct ParsedOptions {
    std::optional<SimOptions> options;  // empty when `error` says what is wrong
    std::string error;
};

// Accepts "--opt value" and "--opt=value". The arguments exclude the program name.
[[nodiscard]] ParsedOptions parse_options(std::span<const std::string> args);

[[nodiscard]] std::string usage_text();

}  // namespace sim

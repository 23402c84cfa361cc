#pragma once

// The four parameter blocks of a board as libmodbus reads them, and backup files made from
// them: what the window tests compare the boards with after each operation.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_layout.h"
#include "tests/link/modbus_master.h"

using BoardWords = std::map<int, std::uint16_t>;

// Reads the motor, system, advanced and PID blocks of the board at slave; empty when it does
// not answer.
inline BoardWords read_blocks(const std::string& path, int slave = 1) {
    Master master(path, slave);
    BoardWords board;
    for (const auto& [start, count] : {std::pair{64, 19}, {96, 18}, {128, 13}, {160, 24}}) {
        const std::vector<std::uint16_t> words = master.read(start, count);
        for (std::size_t i = 0; i < words.size(); ++i)
            board[start + static_cast<int>(i)] = words[i];
    }
    return board;
}

// A machine file: the board's values but for the keys given (key name, register word).
inline std::string machine_file(const BoardWords& board,
                                const std::map<std::string, std::uint16_t>& changed) {
    std::string text;
    std::string section;
    for (const auto& key : backup::backup_keys()) {
        if (key.section != section) {
            section = key.section;
            text += "[" + section + "]\n";
        }
        std::uint16_t word = board.at(key.address);
        if (key.phase())
            word = static_cast<std::uint16_t>(word << 8 | word >> 8);
        if (auto it = changed.find(std::string(key.name)); it != changed.end())
            word = it->second;
        text += std::string(key.name) + "=" + std::to_string(word) + "\n";
    }
    return text;
}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which board values belong to: the port, the line settings and the slave address the
// requests went at. Two boards on one line differ by address; a board at the same address
// behind another port or at other line settings is another board too.
struct BoardKey {
    std::string port;
    std::uint8_t slave = 1;
    std::uint16_t baud_code = 12;
    std::uint16_t mode_word = 3;

    bool operator==(const BoardKey&) const = default;
    auto operator<=>(const BoardKey&) const = default;
};

// How the operator knows the board: "地址 5（ttySIM0，9600，无+1停止位）" /
// "address 5 (ttySIM0, 9600, none+1stop)"; without the port where it goes without saying.
[[nodiscard]] std::string board_text(const BoardKey& board, bool english, bool with_port = true);

// The question before values read from other boards go to the board in use: which pages hold
// them, which boards they came from, which board they would go to.
[[nodiscard]] std::string other_board_question(const std::vector<std::string>& pages,
                                               const std::vector<BoardKey>& from,
                                               const BoardKey& in_use, bool english);

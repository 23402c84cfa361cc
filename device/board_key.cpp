#include "device/board_key.h"

#include "ui/language_tables.h"

namespace {

// The lists that name a line setting: the window's framing list and the board's own baud rate
// list (the same rates as the window's).
constexpr const char* kFramingList = "ComboBox5";
constexpr const char* kBaudRateList = "ComboBox11";

// The framing list's entries by their mode word (none, even, odd parity with one stop bit;
// none with two).
constexpr std::uint16_t kFramingModes[] = {3, 27, 11, 7};

std::string item(std::span<const char* const> items, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[index] : "?";
}

}  // namespace

std::string board_text(const BoardKey& board, bool english, bool with_port) {
    int framing = -1;
    for (int i = 0; i < 4; ++i) {
        if (kFramingModes[i] == board.mode_word)
            framing = i;
    }
    const ui::ItemList* framings = ui::find_list(kFramingList);
    const std::string line =
        item(ui::fixed_list_items(kBaudRateList), board.baud_code - 12) + (english ? ", " : "，") +
        (framings != nullptr ? item(framings->pick(english), framing) : std::string("?"));
    const std::string port =
        !with_port || board.port.empty() ? std::string() : board.port + (english ? ", " : "，");
    if (english)
        return "address " + std::to_string(board.slave) + " (" + port + line + ")";
    return "地址 " + std::to_string(board.slave) + "（" + port + line + "）";
}

std::string other_board_question(const std::vector<std::string>& pages,
                                 const std::vector<BoardKey>& from, const BoardKey& in_use,
                                 bool english) {
    std::string page_list;
    for (const auto& page : pages)
        page_list += (page_list.empty() ? "" : (english ? ", " : "、")) + page;
    // The ports are named when they are not all the one in use.
    bool ports = false;
    for (const auto& board : from)
        ports = ports || board.port != in_use.port;
    std::string boards;
    for (const auto& board : from)
        boards +=
            (boards.empty() ? "" : (english ? ", " : "、")) + board_text(board, english, ports);
    const std::string target = board_text(in_use, english, ports);
    if (english) {
        return "The values of " + page_list + " were read from the board at " + boards +
               "; the board in use is at " + target + ". Write them to the board at " + target +
               " all the same?";
    }
    return "“" + page_list + "”的数值读自" + boards + "的设备，当前通讯的是" + target +
           "的设备。仍要把这些数值写入" + target + "的设备吗？";
}

#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What each field of the pages last showed of the board, and the register words it was shown
// from. A display step (or a backup load) records it; a page write asks it. A field that
// still shows exactly that goes back to the board as those words: a text such as "0.010"
// stands for many raw gains, and a list without a selection for any value outside the list,
// so converting the shown text back would change what the operator never touched.
class FieldMemory {
  public:
    // state: the text of an edit, the selected index of a list, "1"/"0" of a check box.
    void remember(std::string_view field, std::string state, std::vector<std::uint16_t> words);

    struct Shown {
        std::string state;
        std::vector<std::uint16_t> words;
    };
    // What the field was last made to show, if anything.
    [[nodiscard]] std::optional<Shown> shown(std::string_view field) const;

    // The words the field was shown from, when it still shows the same state.
    [[nodiscard]] std::optional<std::vector<std::uint16_t>> unchanged(std::string_view field,
                                                                      std::string_view state) const;

    void forget_all();

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Shown, std::less<>> shown_;
};

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device/page_state.h"
#include "ui/form_view.h"
#include "ui/message_box.h"
#include "ui/ui_sink.h"

namespace backup {

// Saves the fields of the four parameter pages into the backup file at path: for each key
// the register value that the page's write would send for its field (an untouched field the
// board's words, a loaded one the file's, an edited one its text taken by the field's rule).
// Every field is converted before the file is touched, and the file is then replaced in one
// step, keeping its other sections, keys and comments; so a failed save leaves the file as it
// was. Phase digits that are not an order of 1 to 6 leave the file's phase keys as they are.
// Returns the box that says why nothing was saved: the first field, in the file's order, whose
// value cannot be sent, or "Unable to write to <path>" with its cause.
[[nodiscard]] std::optional<ui::MessageBox> save_backup(const std::string& path,
                                                        const ui::FormView& form,
                                                        const PageState& state, bool english);

// The register words a backup file gives, as the board takes them (the phase keys' bytes
// already turned), and the keys it gave them by, in the file's order.
struct FileValues {
    std::array<std::optional<std::uint16_t>, 256> words{};
    std::vector<std::string_view> keys;
};

// Why a file was refused, in both languages: the failure box's second line.
struct Refusal {
    std::string zh;
    std::string en;
    [[nodiscard]] const std::string& pick(bool english) const { return english ? en : zh; }
};

// Reads a backup file whole. A UTF-8 byte-order mark is skipped. Every key of the layout
// must be there with a register word: a whole number 0..65535, decimal or hexadecimal after
// 0x, 0X or $ (never cut to 16 bits); a list takes any word, as a board may hold one that no
// item stands for, and its backup must load back. The three phase keys may only be absent all
// together. With `partial`, any key may be absent, but a key that is there must hold such a word.
// No key may be given twice (in the same section, or in two sections of the same name), and phase
// keys given all three must give an order of 1 to 6, as the save keeps it. The refusal names the
// file that cannot be read, the first key missing, not a word, out of range or given twice
// (with both lines), or the phase keys and their digits.
[[nodiscard]] std::variant<FileValues, Refusal> read_backup(const std::string& path,
                                                            bool partial = false);

// Puts the values of a file that was read into the page fields as loaded, each shown as a
// page read shows that register value; a field of which the file gives only some registers
// (a phase key of a partial file) takes the others from what the board holds. Fields the file
// does not give stay as they are. Returns the names of the fields loaded, or the refusal when
// a field's other registers are not known, or when the phase keys with the board's phase words
// do not give an order of 1 to 6 (nothing has then changed).
[[nodiscard]] std::variant<std::vector<const PageField*>, Refusal> load_values(
    const FileValues& values, PageState& state, ui::UiSink& ui, bool english);

}  // namespace backup

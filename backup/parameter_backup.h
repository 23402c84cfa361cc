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
#include "ui/ui_sink.h"

namespace backup {

// Saves the fields of the four parameter pages into the backup file at path: for each key
// the register value that the page's write would send for its field (an untouched field the
// board's words, a loaded one the file's, an edited one its converted text). Every field is
// converted before the file is touched, and the file is then replaced in one step, keeping
// its other sections, keys and comments; so a failed save leaves the file as it was.
// Phase digits that are not an order of 1 to 6 leave the file's phase keys as they are.
// Returns the message for the error report (without the full stop): the first field that does
// not convert, in the file's order, or "Unable to write to <path>".
[[nodiscard]] std::optional<std::string> save_backup(const std::string& path,
                                                     const ui::FormView& form,
                                                     const PageState& state);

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
// must be there with an integer value (decimal, or hexadecimal after 0x, 0X or $), cut to
// 16 bits; the three phase keys may only be absent all together. With `partial`, any key may
// be absent, but a key that is there must hold an integer. No key may be given twice (in the
// same section, or in two sections of the same name), and phase keys given all three must
// give six digits that the phase field takes (each 0..6, no two equal). The refusal names the
// file that cannot be read, the first key missing, not an integer or given twice (with both
// lines), or the phase keys and their digits.
[[nodiscard]] std::variant<FileValues, Refusal> read_backup(const std::string& path,
                                                            bool partial = false);

// Puts the values of a file that was read into the page fields as loaded, each shown as a
// page read shows that register value; a field of which the file gives only some registers
// (a phase key of a partial file) takes the others from what the board holds. Fields the file
// does not give stay as they are. Returns the names of the fields loaded, or the refusal when
// a field's other registers are not known, or when the phase keys with the board's phase words
// do not give six digits that the phase field takes (nothing has then changed).
[[nodiscard]] std::variant<std::vector<const PageField*>, Refusal> load_values(
    const FileValues& values, PageState& state, ui::UiSink& ui, bool english);

}  // namespace backup

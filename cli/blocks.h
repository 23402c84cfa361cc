#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/page_state.h"
#include "device/parameter_block.h"
#include "device/register_map.h"
#include "ui/form_view.h"

namespace cli {

// One value of a block, named by its backup key. A 32-bit value that the backup file splits
// into "_h" and "_l" keys is one key without the suffix; each of the three phase keys holds
// two phase digits ("1,2"). The field, its conversions and how it is shown are the page's.
struct FieldKey {
    std::string name;
    const RegisterDef* row = nullptr;
    int phase_part = -1;  // 0, 1, 2 for phase_1_2, phase_3_4, phase_5_6
};

// A register block as a page reads and writes it.
struct Block {
    std::string_view name;  // motor, system, pid, advanced, general
    std::uint8_t start = 0;
    std::uint16_t count = 0;
    const BlockDef* page = nullptr;  // nullptr: the general registers page
    std::string_view section;        // the backup file's section, empty for general
    std::vector<FieldKey> keys;      // in the backup file's order
};

// The four parameter blocks, then the general registers.
[[nodiscard]] std::span<const Block> blocks();
[[nodiscard]] const Block* find_block(std::string_view name);

// The value as the page shows it: the field's text, "1"/"0" for a check box, the register
// value for a list, two digits for a phase key.
[[nodiscard]] std::string shown_value(const FieldKey& key, const ui::FormView& form);

// Takes the value by its field's rule (device/field_rule.h) and gives its words to the page
// state, so that the page's write sends exactly them. A phase key changes its two digits of the
// order the page would send; whether the six make an order is for the caller to ask once every
// key is in (phase_order_refusal). Returns why the value cannot be one.
[[nodiscard]] std::optional<std::string> enter_value(const FieldKey& key, std::string_view value,
                                                     PageState& state);

// After the phase keys are in: why the phase order the page would send is none, if it is not.
[[nodiscard]] std::optional<std::string> phase_order_refusal(const ui::FormView& form,
                                                             const PageState& state);

// The items of a list key (see FieldRule::items), 0 for a key that is no list.
[[nodiscard]] std::size_t list_items(const FieldKey& key);
// Their texts in the language, the form's where the language's list is shorter.
[[nodiscard]] std::vector<std::string> list_item_texts(const FieldKey& key, bool english);

// The values a key takes, for people: "0 to 655.35", "0 to 4", "0 or 1".
[[nodiscard]] std::string range_text(const FieldKey& key);

// Sets the key's register to the word as it is (a 32-bit one for a pair; for a phase key its
// register, the other two as the board holds them), marked loaded so the write sends exactly
// it. For writing on purpose what the checks of enter_value() refuse.
[[nodiscard]] std::optional<std::string> enter_raw(const FieldKey& key, std::string_view word,
                                                   PageState& state);

// KEY=VALUE operands of a block, each key once. Returns the error for a malformed operand,
// an unknown key or a key named twice.
struct Assignments {
    std::vector<std::pair<const FieldKey*, std::string>> values;
    std::string error;
};
[[nodiscard]] Assignments parse_assignments(const Block& block,
                                            std::span<const std::string> operands);

}  // namespace cli

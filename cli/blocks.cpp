/*
 * Builds the table of register blocks and turns the text of keys and values into register words
 * and back. A key's register row names a page field, and that field's rule converts and judges
 * ordinary values. Entered words go into the page state and nothing is sent here, while shown
 * values are taken from the form. The three phase keys share one field, so each is laid over the
 * words already there, and the order as a whole is judged only after the last of them.
 */
#include "cli/blocks.h"

#include <algorithm>
#include <array>

#include "backup/backup_layout.h"
#include "device/conversions.h"
#include "device/field_fill.h"
#include "device/field_rule.h"
#include "text/number_text.h"
#include "ui/language_tables.h"

namespace cli {
namespace {

constexpr std::uint8_t kGeneralFirst = kGeneralRegisters.start;
constexpr int kGeneralCount = kGeneralRegisters.count;

// Goes through the backup keys in their own order, so the block's keys keep it. A phase key is
// taken as it stands; the others are reduced to one key per register row.
std::vector<FieldKey> section_keys(std::string_view section) {
    std::vector<FieldKey> keys;
    std::vector<const RegisterDef*> seen;
    for (const backup::BackupKey& key : backup::backup_keys()) {
        if (key.section != section)
            continue;
        if (key.phase()) {
            // The offset from the first phase register is the part number: that register gives 0,
            // the next 1, the third 2.
            keys.push_back({std::string(key.name), key.row, key.address - kPhaseOrderFirst});
            continue;
        }
        // Both halves of a 32-bit value point to the same row. The first one met makes the key and
        // the second is dropped here.
        if (std::find(seen.begin(), seen.end(), key.row) != seen.end())
            continue;
        seen.push_back(key.row);
        std::string name(key.row->key);
        // The suffix goes only for a pair, so a 16-bit key whose name happens to end in "_h" keeps
        // it.
        if (key.row->is_pair() && name.ends_with("_h"))
            name.resize(name.size() - 2);
        keys.push_back({name, key.row, -1});
    }
    return keys;
}

// Names count from 1 while offsets count from 0: register1 is the register at kGeneralFirst. The
// part -1 marks these as ordinary keys, not phase keys.
std::vector<FieldKey> general_keys() {
    std::vector<FieldKey> keys;
    for (int k = 0; k < kGeneralCount; ++k) {
        keys.push_back({"register" + std::to_string(k + 1),
                        find_register(static_cast<std::uint8_t>(kGeneralFirst + k)), -1});
    }
    return keys;
}

// Sections are matched to blocks by position, so this order must follow backup_sections(); a swap
// would give a block the keys of another. Block stores only views of the names, so the text behind
// them must last as long as the table.
std::vector<Block> build_blocks() {
    const auto sections = backup::backup_sections();
    return {
        {"motor", kMotorBlock.start, kMotorBlock.count, &kMotorBlock, sections[0],
         section_keys(sections[0])},
        {"system", kSystemBlock.start, kSystemBlock.count, &kSystemBlock, sections[1],
         section_keys(sections[1])},
        {"pid", kPidBlock.start, kPidBlock.count, &kPidBlock, sections[2],
         section_keys(sections[2])},
        {"advanced", kAdvancedBlock.start, kAdvancedBlock.count, &kAdvancedBlock, sections[3],
         section_keys(sections[3])},
        {"general", kGeneralFirst, kGeneralCount, nullptr, "", general_keys()},
    };
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        // Empty parts are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty
        // part. Without a further separator the count is npos, which takes the rest of the text.
        parts.emplace_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 1;
    }
}

// The rule of a key's field.
FieldRule rule_of(const FieldKey& key) {
    // The field must be one that find_page_field knows, as the result is dereferenced at once.
    return FieldRule(*find_page_field(key.row->field));
}

}  // namespace

std::size_t list_items(const FieldKey& key) {
    return rule_of(key).items();
}

std::vector<std::string> list_item_texts(const FieldKey& key, bool english) {
    std::vector<std::string> texts;
    const ui::ItemList* list = ui::find_list(key.row->field);
    // A field without lists per language has fixed items, and `english` then makes no difference.
    if (list == nullptr) {
        for (const char* item : ui::fixed_list_items(key.row->field))
            texts.emplace_back(item);
        return texts;
    }
    // Where the language's list is shorter, the other language's or the form's item: the
    // board's values beyond one list are still items of another.
    const std::span<const char* const> lists[] = {list->pick(english), list->pick(!english),
                                                  list->form_items()};
    // The rule sets the number of items, not the length of a list. With five items, three texts in
    // the chosen language and four in the other, item 3 comes from the other language and item 4
    // from the form. An item that no list has gets an empty text, so later positions do not shift.
    for (std::size_t i = 0; i < list_items(key); ++i) {
        const char* text = "";
        for (const auto& items : lists) {
            if (i < items.size()) {
                text = items[i];
                break;
            }
        }
        texts.emplace_back(text);
    }
    return texts;
}

std::string range_text(const FieldKey& key) {
    if (key.phase_part >= 0)
        return "two phase digits 0 to 6, such as 1,2";
    return rule_of(key).range_text(true);
}

std::optional<std::string> enter_raw(const FieldKey& key, std::string_view word, PageState& state) {
    // Spelled as every number is (field_rule.h), and held to the register's bits.
    const auto value = text::parse_whole(word);
    const bool pair = key.row->is_pair();
    const std::int64_t top = pair ? 0xFFFFFFFFLL : 0xFFFF;
    if (!value || *value < 0 || *value > top) {
        return "'" + std::string(word) + "' is not a " + (pair ? "32" : "16") + "-bit word (0 to " +
               std::to_string(top) + ")";
    }
    const PageField* field = find_page_field(key.row->field);
    if (field == nullptr)
        return "the key has no register of its own";
    PageState::Words words;
    if (pair) {
        // The high word goes first: 65538 is 0x00010002 and gives the words 1 and 2.
        words = {static_cast<std::uint16_t>(*value >> 16), static_cast<std::uint16_t>(*value)};
    } else if (key.phase_part >= 0) {
        // One register of the three of the phase order; the others as the board holds them.
        auto board = state.board_words(*field);
        if (!board)
            return "the board's phase order is not known";
        words = *board;
        words.at(static_cast<std::size_t>(key.phase_part)) = static_cast<std::uint16_t>(*value);
    } else {
        words = {static_cast<std::uint16_t>(*value)};
    }
    state.load(field->field, std::move(words));
    return std::nullopt;
}

std::span<const Block> blocks() {
    // Built once, on the first call, and constant afterwards. Callers keep pointers to its blocks
    // and keys, so it must not be rebuilt or changed.
    static const std::vector<Block> all = build_blocks();
    return all;
}

const Block* find_block(std::string_view name) {
    for (const Block& block : blocks()) {
        if (block.name == name)
            return &block;
    }
    return nullptr;
}

std::string shown_value(const FieldKey& key, const ui::FormView& form) {
    const std::string_view field = key.row->field;
    switch (key.row->display) {
        case ShowAs::Check:
            return form.checked(field) ? "1" : "0";
        case ShowAs::List:
            return std::to_string(form.selected_index(field));
        case ShowAs::Phase: {
            const auto parts = split(form.text(field), ',');
            // Part 1 of "1,2,3,4,5,6" starts at index 2 and gives "3,4". A text too short for the
            // part gives an empty value.
            const std::size_t first = 2 * static_cast<std::size_t>(key.phase_part);
            if (parts.size() < first + 2)
                return {};
            return parts[first] + "," + parts[first + 1];
        }
        default:
            return form.text(field);
    }
}

std::optional<std::string> enter_value(const FieldKey& key, std::string_view value,
                                       PageState& state) {
    const PageField* field = find_page_field(key.row->field);
    if (field == nullptr)
        return "the key has no register of its own";
    if (key.phase_part < 0) {
        auto result = rule_of(key).from_value(value);
        if (const auto* refusal = std::get_if<FieldRefusal>(&result)) {
            const std::string quoted = "'" + std::string(value) + "'";
            switch (refusal->why) {
                case FieldRefusal::Why::OutOfRange:
                    return quoted + " is out of range: " + range_text(key);
                case FieldRefusal::Why::NotItem:
                    if (key.row->display == ShowAs::Check)
                        return quoted + " is not 0 or 1";
                    return quoted + " is not an item of the list: " + range_text(key);
                default:
                    return refusal->en;
            }
        }
        state.load(field->field, std::get<FieldRule::Words>(std::move(result)));
        return std::nullopt;
    }
    // Two digits of the phase order: the others as the page would send them now (the board's,
    // or what an earlier phase key gave).
    const auto digits = split(value, ',');
    const auto is_digit = [](const std::string& d) {
        return d.size() == 1 && d[0] >= '0' && d[0] <= '9';
    };
    // Each part must be exactly one character, so "1, 2" with a space is refused. A digit such as
    // 9 passes here; phase_order_refusal judges the order.
    if (digits.size() != 2 || !is_digit(digits[0]) || !is_digit(digits[1]))
        return "'" + std::string(value) + "' is not two phase digits such as 1,2";
    // The words waiting to be sent come first, so a second phase key builds on the first one
    // instead of undoing it.
    auto words = state.words_to_send(*field);
    if (!words)
        words = state.board_words(*field);
    if (!words)
        return "the board's phase order is not known";
    PhaseDigits order = phase_digits(*words);
    // With the order 1,2,3,4,5,6, part 1 and the value "4,3", indexes 2 and 3 change and the order
    // becomes 1,2,4,3,5,6. Digits may repeat until the other phase keys are in, so the order is
    // not checked here.
    const std::size_t first = 2 * static_cast<std::size_t>(key.phase_part);
    order[first] = static_cast<std::uint8_t>(digits[0][0] - '0');
    order[first + 1] = static_cast<std::uint8_t>(digits[1][0] - '0');
    state.load(field->field, phase_words(order));
    return std::nullopt;
}

std::optional<std::string> phase_order_refusal(const ui::FormView& form, const PageState& state) {
    const PageField* field = find_page_field(find_register(kPhaseOrderFirst)->field);
    // Asks for the words the page would send from the form and the state together, so it must run
    // after the last enter_value.
    auto result = field_words(*field, form, state);
    if (const auto* words = std::get_if<FieldRule::Words>(&result)) {
        if (is_phase_order(phase_digits(*words)))
            return std::nullopt;
        std::string shown;
        for (const std::uint8_t d : phase_digits(*words))
            shown += (shown.empty() ? "" : ",") + std::to_string(d);
        return "the phase keys do not make an order of six different digits 0 to 6: " + shown;
    }
    return std::get<FieldRefusal>(result).en;
}

// Stops at the first bad operand and leaves the earlier values in place, so `error` has to be
// looked at before `values`. The keys are pointers into the block, which must outlive the result.
Assignments parse_assignments(const Block& block, std::span<const std::string> operands) {
    Assignments out;
    for (const std::string& operand : operands) {
        // Only the first "=" separates: "a=b=c" is key "a" with value "b=c". "a=" is accepted with
        // an empty value, but "=b" has no key and is refused.
        const std::size_t eq = operand.find('=');
        if (eq == std::string::npos || eq == 0) {
            out.error = "'" + operand + "' is not KEY=VALUE";
            return out;
        }
        const std::string name = operand.substr(0, eq);
        const FieldKey* key = nullptr;
        for (const FieldKey& k : block.keys) {
            if (k.name == name)
                key = &k;
        }
        if (key == nullptr) {
            out.error = "no key '" + name + "' in block " + std::string(block.name);
            return out;
        }
        for (const auto& [taken, value] : out.values) {
            if (taken == key) {
                out.error = "key '" + name + "' given twice";
                return out;
            }
        }
        out.values.emplace_back(key, operand.substr(eq + 1));
    }
    return out;
}

}  // namespace cli

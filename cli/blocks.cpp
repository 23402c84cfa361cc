#include "cli/blocks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "backup/backup_layout.h"
#include "device/conversions.h"
#include "device/field_fill.h"
#include "text/number_text.h"
#include "ui/language_tables.h"

namespace cli {
namespace {

constexpr std::uint8_t kPhaseFirst = 77;
constexpr std::uint8_t kGeneralFirst = 208;
constexpr int kGeneralCount = 8;

std::vector<FieldKey> section_keys(std::string_view section) {
    std::vector<FieldKey> keys;
    std::vector<const RegisterDef*> seen;
    for (const backup::BackupKey& key : backup::backup_keys()) {
        if (key.section != section)
            continue;
        if (key.phase()) {
            keys.push_back({std::string(key.name), key.row, key.address - kPhaseFirst});
            continue;
        }
        if (std::find(seen.begin(), seen.end(), key.row) != seen.end())
            continue;
        seen.push_back(key.row);
        std::string name(key.row->key);
        if (key.row->is_pair() && name.ends_with("_h"))
            name.resize(name.size() - 2);
        keys.push_back({name, key.row, -1});
    }
    return keys;
}

std::vector<FieldKey> general_keys() {
    std::vector<FieldKey> keys;
    for (int k = 0; k < kGeneralCount; ++k) {
        keys.push_back({"register" + std::to_string(k + 1),
                        find_register(static_cast<std::uint8_t>(kGeneralFirst + k)), -1});
    }
    return keys;
}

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
        parts.emplace_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 1;
    }
}

// The value typed stands for the value the stored bits stand for, to within the step.
bool within_type(const RegisterDef& row, std::string_view typed, const RegImage& stored) {
    double wanted = 0;
    const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), wanted);
    if (error != std::errc() || end != typed.data() + typed.size())
        return true;  // the conversion took it; nothing to compare with
    const double step = 1.0 / step_factor(row.step);
    return std::fabs(register_value(row, stored) - wanted) <= step * 1.0001;
}

// A decimal or 0x-hexadecimal whole number.
std::optional<std::int64_t> parse_word(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The lowest and highest raw values of a number row's type, in its display form.
std::pair<std::string, std::string> number_range(const RegisterDef& row) {
    RegImage low;
    RegImage high;
    switch (row.type) {
        case RegType::Signed16:
            low.set_word(row.address, 0x8000);
            high.set_word(row.address, 0x7FFF);
            break;
        case RegType::Signed32:
            low.set_pair(row.address, 0x80000000U);
            high.set_pair(row.address, 0x7FFFFFFFU);
            break;
        case RegType::Unsigned32:
            high.set_pair(row.address, 0xFFFFFFFFU);
            break;
        default:
            high.set_word(row.address, 0xFFFF);
            break;
    }
    return {format_register(row, low), format_register(row, high)};
}

}  // namespace

std::size_t list_items(const FieldKey& key) {
    const ui::ItemList* list = ui::find_list(key.row->field);
    if (list == nullptr)
        return ui::fixed_list_items(key.row->field).size();
    return std::max({list->zh.size(), list->en.size(), list->form_items().size()});
}

std::vector<std::string> list_item_texts(const FieldKey& key, bool english) {
    std::vector<std::string> texts;
    const ui::ItemList* list = ui::find_list(key.row->field);
    if (list == nullptr) {
        for (const char* item : ui::fixed_list_items(key.row->field))
            texts.emplace_back(item);
        return texts;
    }
    // Where the language's list is shorter, the other language's or the form's item: the
    // board's values beyond one list are still items of another.
    const std::span<const char* const> lists[] = {list->pick(english), list->pick(!english),
                                                  list->form_items()};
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
    switch (key.row->display) {
        case ShowAs::Check:
            return "0 or 1";
        case ShowAs::List: {
            const std::size_t items = list_items(key);
            return items == 0 ? std::string("no items") : "0 to " + std::to_string(items - 1);
        }
        case ShowAs::Phase:
            return "two phase digits 0 to 6, such as 1,2";
        default: {
            const auto [low, high] = number_range(*key.row);
            return low + " to " + high;
        }
    }
}

std::optional<std::string> enter_raw(const FieldKey& key, std::string_view word, PageState& state) {
    const auto value = parse_word(word);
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
                                       ui::MemoryForm& form, PageState& state) {
    const std::string field(key.row->field);
    switch (key.row->display) {
        case ShowAs::Check:
            if (value != "0" && value != "1")
                return "'" + std::string(value) + "' is not 0 or 1";
            form.set_checked(field, value == "1");
            state.edited(field, form);
            return std::nullopt;
        case ShowAs::List: {
            const auto index = text::parse_integer(value);
            if (!index)
                return text::invalid_integer(value);
            const std::size_t items = list_items(key);
            if (*index < 0 || static_cast<std::size_t>(*index) >= items)
                return "'" + std::string(value) +
                       "' is not an item of the list: " + range_text(key);
            form.set_index(field, *index);
            state.edited(field, form);
            return std::nullopt;
        }
        case ShowAs::Phase: {
            const auto digits = split(value, ',');
            auto parts = split(form.text(field), ',');
            parts.resize(std::max<std::size_t>(parts.size(), 6));
            const std::size_t first = 2 * static_cast<std::size_t>(key.phase_part);
            if (digits.size() != 2 || digits[0].size() != 1 || digits[1].size() != 1)
                return "'" + std::string(value) + "' is not two phase digits such as 1,2";
            parts[first] = digits[0];
            parts[first + 1] = digits[1];
            std::string text;
            for (std::size_t i = 0; i < parts.size(); ++i)
                text += (i > 0 ? "," : "") + parts[i];
            form.set_text(field, text);
            state.edited(field, form);
            return std::nullopt;
        }
        default: {
            // The page's conversion decides, tried on an image of its own.
            RegImage scratch;
            if (auto error = store_text(*key.row, value, scratch))
                return error;
            // The conversion takes any 16-bit (32-bit) pattern; the field's type holds less:
            // "-1" for an unsigned current would arrive as 654.36 A.
            if (!within_type(*key.row, value, scratch))
                return "'" + std::string(value) + "' is out of range: " + range_text(key);
            form.set_text(field, std::string(value));
            state.edited(field, form);
            return std::nullopt;
        }
    }
}

Assignments parse_assignments(const Block& block, std::span<const std::string> operands) {
    Assignments out;
    for (const std::string& operand : operands) {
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

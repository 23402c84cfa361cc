#include "cli/blocks.h"

#include <algorithm>
#include <array>

#include "backup/backup_layout.h"
#include "device/conversions.h"
#include "device/field_fill.h"
#include "text/number_text.h"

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

}  // namespace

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
            if (*index < 0 || *index > 65535)
                return text::out_of_range(value);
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

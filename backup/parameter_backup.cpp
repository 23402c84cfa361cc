#include "backup/parameter_backup.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "backup/backup_layout.h"
#include "device/display_steps.h"
#include "device/field_fill.h"
#include "device/field_rule.h"
#include "device/reg_image.h"
#include "ini/ini_file.h"
#include "text/number_text.h"
#include "ui/system_error_text.h"

namespace backup {
namespace {

// The file keeps a phase pair's first digit in the high byte; the register in the low byte.
std::uint16_t swap_bytes(std::uint16_t word) {
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
}

const FieldRule& phase_rule() {
    static const FieldRule rule(*find_page_field(find_register(kPhaseOrderFirst)->field));
    return rule;
}

// The phase words (registers 77 to 79, as the board takes them) of an image.
std::array<std::uint16_t, 3> phase_of(const RegImage& image) {
    return {image.word(kPhaseOrderFirst), image.word(kPhaseOrderFirst + 1),
            image.word(kPhaseOrderFirst + 2)};
}

// Refuses phase words (registers 77 to 79, as the board takes them) whose six digits are no
// order the file keeps: each 1..6, no two equal. `given` says which words the file gives; the
// others are the board's.
std::optional<Refusal> refuse_phase(const std::array<std::uint16_t, 3>& words,
                                    const std::array<bool, 3>& given) {
    if (phase_rule().file_can_hold(words))
        return std::nullopt;
    const PhaseDigits digits = phase_digits(words);
    std::string shown;
    for (const std::uint8_t d : digits)
        shown += (shown.empty() ? "" : ",") + std::to_string(d);
    std::string section;
    std::string file_zh, file_en, board_zh, board_en;
    for (const BackupKey& key : backup_keys()) {
        if (!key.phase())
            continue;
        section = key.section;
        const bool from_file = given.at(key.address - kPhaseOrderFirst);
        auto& zh = from_file ? file_zh : board_zh;
        auto& en = from_file ? file_en : board_en;
        zh += (zh.empty() ? "" : "、") + std::string(key.name);
        en += (en.empty() ? "" : ", ") + std::string(key.name);
    }
    const std::string keys_zh =
        "[" + section + "] " + file_zh + (board_zh.empty() ? "" : " 与设备上的 " + board_zh);
    const std::string keys_en =
        "[" + section + "] " + file_en + (board_en.empty() ? "" : " with the board's " + board_en);
    return Refusal{
        keys_zh + " 给出的相序 " + shown + " 不是六个互不相同的 1 到 6 的数字",
        keys_en + " give the phase order " + shown + ", which is not six different digits 1 to 6"};
}

std::uint16_t file_value(const BackupKey& key, const RegImage& image) {
    const std::uint16_t word = image.word(key.address);
    return key.phase() ? swap_bytes(word) : word;
}

}  // namespace

std::optional<ui::MessageBox> save_backup(const std::string& path, const ui::FormView& form,
                                          const PageState& state, bool english) {
    // Zeros to start from: a phase text that is no valid order leaves its words at 0, which is
    // no order of 1 to 6 either, so its keys are skipped.
    RegImage image;
    std::array<bool, RegImage::kSize> filled{};
    for (const BackupKey& key : backup_keys()) {
        if (std::exchange(filled[key.row->address], true))
            continue;  // the row's other word, or another phase word: already filled
        if (auto refusal = fill_from_field(*key.row, form, state, image))
            return refusal->box(english);
    }
    const bool phase_valid = phase_rule().file_can_hold(phase_of(image));

    auto file = ini::IniFile::load(path);
    for (const BackupKey& key : backup_keys()) {
        if (key.phase() && !phase_valid)
            continue;
        file.write_integer(key.section, key.name, file_value(key, image));
    }
    try {
        file.save();
    } catch (const std::runtime_error& error) {
        return ui::error_report(error.what());
    }
    return std::nullopt;
}

std::variant<FileValues, Refusal> read_backup(const std::string& path, bool partial) {
    std::ifstream in;
    int error = 0;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = EISDIR;  // would open on some systems, but cannot be read as a file
    } else {
        errno = 0;
        in.open(path, std::ios::binary);
        if (!in)
            error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        const auto reason = ui::system_error_text(error);
        return Refusal{"无法读取文件 " + path + "：" + reason.zh,
                       "Cannot read " + path + ": " + reason.en};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The profile library skips an editor's byte-order mark, as it does when the save updates
    // this file: reader and writer see the same first section.
    ini::IniFile file;
    file.parse(text);

    const auto name = [](const BackupKey& key) {
        return "[" + std::string(key.section) + "] " + std::string(key.name);
    };
    const auto& keys = backup_keys();
    const bool no_phase = std::none_of(keys.begin(), keys.end(), [&](const BackupKey& key) {
        return key.phase() && file.has_key(key.section, key.name);
    });
    FileValues values;
    for (const BackupKey& key : keys) {
        // The reader would take the first silently, whichever of the two the operator meant.
        if (const auto lines = file.key_lines(key.section, key.name); lines.size() > 1) {
            const auto first = std::to_string(lines[0]);
            const auto second = std::to_string(lines[1]);
            return Refusal{
                "参数 " + name(key) + " 出现了两次：第 " + first + " 行和第 " + second + " 行",
                "Key " + name(key) + " is given twice: lines " + first + " and " + second};
        }
        if (!file.has_key(key.section, key.name)) {
            if (partial || (key.phase() && no_phase))
                continue;
            return Refusal{"缺少参数 " + name(key), "Missing key " + name(key)};
        }
        const std::string value = file.read_string(key.section, key.name, {});
        const auto number = text::parse_whole(value);
        if (!number) {
            return Refusal{name(key) + " 的值“" + value + "”不是整数",
                           name(key) + " is not an integer: \"" + value + "\""};
        }
        // A value is a register word as the save writes it: never cut to its low 16 bits.
        if (*number < 0 || *number > 0xFFFF) {
            return Refusal{name(key) + " 的值 " + value + " 超出取值范围 0～65535",
                           name(key) + " is out of range: " + value + " (0 to 65535)"};
        }
        const auto word = static_cast<std::uint16_t>(*number);
        values.words[key.address] = key.phase() ? swap_bytes(word) : word;
        values.keys.push_back(key.name);
    }
    // The phase order as a whole: a file that gives all three words is checked here, one that
    // gives only some when the board's words join them (load_values).
    std::array<std::uint16_t, 3> phase{};
    for (std::size_t r = 0; r < 3; ++r) {
        const auto& word = values.words[kPhaseOrderFirst + r];
        if (!word)
            return values;
        phase[r] = *word;
    }
    if (auto refusal = refuse_phase(phase, {true, true, true}))
        return *refusal;
    return values;
}

std::variant<std::vector<const PageField*>, Refusal> load_values(const FileValues& values,
                                                                 PageState& state, ui::UiSink& ui,
                                                                 bool english) {
    // Every field first, so that a refusal changes nothing.
    std::vector<std::pair<const PageField*, PageState::Words>> loaded;
    for (const BackupKey& key : backup_keys()) {
        const PageField* field = find_page_field(key.row->field);
        if (field == nullptr || !values.words[key.address] ||
            std::any_of(loaded.begin(), loaded.end(),
                        [field](const auto& entry) { return entry.first == field; }))
            continue;
        const auto board = state.board_words(*field);
        PageState::Words words;
        for (std::uint8_t k = 0; k < field->words; ++k) {
            const auto& given = values.words[field->first + k];
            if (!given && !board) {
                return Refusal{std::string(field->field) + " 只给出了一部分，且尚未读取设备",
                               "The file gives only part of " + std::string(field->field) +
                                   " and the board has not been read"};
            }
            words.push_back(given ? *given : (*board)[k]);
        }
        if (key.phase()) {
            std::array<bool, 3> given{};
            for (std::size_t r = 0; r < 3; ++r)
                given[r] = values.words[kPhaseOrderFirst + r].has_value();
            if (auto refusal = refuse_phase({words.at(0), words.at(1), words.at(2)}, given))
                return *refusal;
        }
        loaded.emplace_back(field, std::move(words));
    }

    // Shown as a read of the registers shows them, in address order: a pair is shown from its
    // second word and the phase text is built over 77 to 79.
    std::sort(loaded.begin(), loaded.end(),
              [](const auto& a, const auto& b) { return a.first->first < b.first->first; });
    RegImage image;
    ui::UpdateBatch batch(ui);
    std::string phase_text;
    std::vector<const PageField*> fields;
    for (const auto& [field, words] : loaded) {
        for (std::uint8_t k = 0; k < field->words; ++k) {
            const auto address = static_cast<std::uint8_t>(field->first + k);
            image.set_word(address, words[k]);
            show_register(address, image, batch, english, phase_text);
        }
        state.load(field->field, words);
        fields.push_back(field);
    }
    for (auto& mark : state.tab_marks(english))
        batch.update(std::move(mark));
    batch.flush();
    return fields;
}

}  // namespace backup

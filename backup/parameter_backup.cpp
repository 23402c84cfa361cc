#include "backup/parameter_backup.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "ini/ini_file.h"
#include "backup/backup_layout.h"
#include "device/display_steps.h"
#include "device/field_fill.h"
#include "device/reg_image.h"

namespace backup {
namespace {

constexpr std::uint8_t kPhaseFirst = 77;

// The file keeps a phase pair's first digit in the high byte; the register in the low byte.
std::uint16_t swap_bytes(std::uint16_t word) {
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
}

// The file takes only an order of 1 to 6, stricter than the page (which also takes 0).
bool phase_is_order(const RegImage& image) {
    std::array<std::uint8_t, 6> digits{};
    for (std::uint8_t r = 0; r < 3; ++r) {
        const auto address = static_cast<std::uint8_t>(kPhaseFirst + r);
        digits[2 * r] = image.low_byte(address);
        digits[2 * r + 1] = image.high_byte(address);
    }
    std::sort(digits.begin(), digits.end());
    return digits == std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6};
}

std::uint16_t file_value(const BackupKey& key, const RegImage& image) {
    const std::uint16_t word = image.word(key.address);
    return key.phase() ? swap_bytes(word) : word;
}

}  // namespace

std::optional<std::string> save_backup(const std::string& path, const ui::FormView& form,
                                       const FieldMemory& memory) {
    // Zeros to start from: a phase text that is no valid order leaves its words at 0, which is
    // no order of 1 to 6 either, so its keys are skipped.
    RegImage image;
    std::array<bool, RegImage::kSize> filled{};
    for (const BackupKey& key : backup_keys()) {
        if (std::exchange(filled[key.row->address], true))
            continue;  // the row's other word, or another phase word: already filled
        if (auto error = fill_from_field(*key.row, form, memory, image))
            return error;
    }
    const bool phase_valid = phase_is_order(image);

    auto file = ini::IniFile::load(path);
    for (const BackupKey& key : backup_keys()) {
        if (key.phase() && !phase_valid)
            continue;
        file.write_integer(key.section, key.name, file_value(key, image));
    }
    try {
        file.save();
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

bool load_backup(const std::string& path, ui::UiSink& ui, FieldMemory& memory, bool english) {
    const auto file = ini::IniFile::load(path);
    const auto sections = backup_sections();
    if (std::none_of(sections.begin(), sections.end(),
                     [&](std::string_view name) { return file.has_section(name); })) {
        return false;
    }

    RegImage image;
    std::array<bool, RegImage::kSize> held{};
    for (const BackupKey& key : backup_keys()) {
        // Cut to 16 bits: -1 reads as 65535, 65536 as 0.
        const auto value = static_cast<std::uint16_t>(file.read_integer(key.section, key.name, 0));
        image.set_word(key.address, key.phase() ? swap_bytes(value) : value);
        held[key.address] = true;
    }
    // Shown as a read of the registers shows them, in address order: a pair is shown from its
    // second word and the phase text is built over 77 to 79. The display steps also remember
    // each field with its words.
    ui::UpdateBatch batch(ui);
    std::string phase_text;
    for (std::size_t address = 0; address < held.size(); ++address) {
        if (held[address]) {
            show_register(static_cast<std::uint8_t>(address), image, batch, english, phase_text,
                          memory);
        }
    }
    batch.flush();
    return true;
}

}  // namespace backup

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "device/register_map.h"

namespace backup {

// One key of the backup file: where it stands and which register word it holds. Its field
// and its conversions are those of the register map's row, as for a page write.
struct BackupKey {
    std::string_view section;
    std::string_view name;
    std::uint8_t address;    // the register word the key's value is
    const RegisterDef* row;  // the row that fills the key's field and shows it (77 for phases)

    [[nodiscard]] bool phase() const { return row->display == ShowAs::Phase; }
};

// The four sections, in the order a new file gets them.
[[nodiscard]] std::span<const std::string_view> backup_sections();

// The 74 keys, section by section, each section in the order the save writes it. That order
// is the file's, not the registers': other tools and older files expect it.
[[nodiscard]] std::span<const BackupKey> backup_keys();

}  // namespace backup

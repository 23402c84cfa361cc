#include "backup/backup_layout.h"

#include <array>
#include <vector>

namespace backup {
namespace {

struct SectionDef {
    std::string_view name;
    std::span<const std::uint8_t> words;  // register words, in the file's key order
};

// clang-format off
constexpr std::array<std::uint8_t, 19> kMotorWords = {
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82};
// The threshold before the analog range and the OUT1 mode last: the order the file has always had.
constexpr std::array<std::uint8_t, 18> kSystemWords = {
    96, 97, 98, 101, 99, 100, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 113, 109};
// Each gain's high word before its low word.
constexpr std::array<std::uint8_t, 24> kPidWords = {
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171,
    172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183};
// The travel's low word (130) before its high word (129), unlike the gains.
constexpr std::array<std::uint8_t, 13> kAdvancedWords = {
    128, 130, 129, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140};
// clang-format on

constexpr std::array<std::string_view, 4> kSectionNames = {"MOTOR_PARA", "SYSTERM_PARA", "PID_PARA",
                                                           "SENIOR_SET_PARA"};
constexpr std::array<SectionDef, 4> kSections = {{
    {kSectionNames[0], kMotorWords},
    {kSectionNames[1], kSystemWords},
    {kSectionNames[2], kPidWords},
    {kSectionNames[3], kAdvancedWords},
}};

std::vector<BackupKey> build_keys() {
    std::vector<BackupKey> keys;
    for (const auto& section : kSections) {
        for (const std::uint8_t address : section.words) {
            const RegisterDef* row = find_register(address);
            // A pair's low word has its own key.
            const bool low_word = row->is_pair() && address != row->address;
            // The phase words share one field, which the first phase row fills and shows.
            keys.push_back({section.name, low_word ? row->key2 : row->key, address,
                            register_for_field(row->field)});
        }
    }
    return keys;
}

}  // namespace

std::span<const std::string_view> backup_sections() {
    return kSectionNames;
}

std::span<const BackupKey> backup_keys() {
    static const std::vector<BackupKey> keys = build_keys();
    return keys;
}

}  // namespace backup

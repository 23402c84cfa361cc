/*
 * Pairs each written word with the one read back for the same address and collects the mismatches
 * in address order, each named by its backup key.
 */
#include "device/read_back_check.h"

#include "device/register_map.h"

std::vector<ReadBackDifference> read_back_differences(std::uint8_t start,
                                                      std::span<const std::uint16_t> expected,
                                                      std::span<const std::uint16_t> read) {
    std::vector<ReadBackDifference> differences;
    // Stops after register 255: from start 250, at most six words are compared.
    for (std::size_t i = 0; i < expected.size() && start + i < 256; ++i) {
        // A missing word is listed even when 0 was expected, because the size is tested too.
        const std::uint16_t got = i < read.size() ? read[i] : 0;
        if (i < read.size() && got == expected[i])
            continue;
        const auto address = static_cast<std::uint8_t>(start + i);
        std::string_view key;
        // The second register of a pair is named by key2.
        if (const RegisterDef* row = find_register(address))
            key = row->is_pair() && address != row->address ? row->key2 : row->key;
        differences.push_back({address, key, expected[i], got});
    }
    return differences;
}

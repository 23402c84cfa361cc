/*
 * Keeps, per field, the state last shown and the words behind it. Each call takes the mutex and
 * results are copies, so a caller may use them after another thread records or clears.
 */
#include "device/field_memory.h"

void FieldMemory::remember(std::string_view field, std::string state,
                           std::vector<std::uint16_t> words) {
    std::lock_guard lock(mutex_);
    auto it = shown_.find(field);
    // The key string is built only for a new field; later calls overwrite the entry.
    if (it == shown_.end())
        it = shown_.emplace(std::string(field), Shown{}).first;
    it->second = Shown{std::move(state), std::move(words)};
}

std::optional<FieldMemory::Shown> FieldMemory::shown(std::string_view field) const {
    std::lock_guard lock(mutex_);
    const auto it = shown_.find(field);
    if (it == shown_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::uint16_t>> FieldMemory::unchanged(std::string_view field,
                                                                 std::string_view state) const {
    std::lock_guard lock(mutex_);
    const auto it = shown_.find(field);
    // An unknown field and an edited one both give nothing.
    if (it == shown_.end() || it->second.state != state)
        return std::nullopt;
    return it->second.words;
}

void FieldMemory::forget_all() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device/page_state.h"

// The text a page shows for a field holding these words, in the operator's language: a
// number by its step, a list's item (or the value, said to be beyond the list, where the
// list has no such item), a check box's state, the phase-order digits. Used where a field's
// value is shown away from its page.
[[nodiscard]] std::string field_text(const PageField& field, std::span<const std::uint16_t> words,
                                     bool english);

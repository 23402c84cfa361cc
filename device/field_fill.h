#pragma once

#include <optional>

#include "device/field_rule.h"
#include "device/page_state.h"
#include "device/reg_image.h"
#include "device/register_map.h"
#include "ui/form_view.h"

// The words a page write sends for a field: the words the state holds for it (loaded, picked,
// or the board's for an untouched field), else what the field shows, taken by its rule
// (field_rule.h). The refusal says why what it shows cannot be sent.
[[nodiscard]] FieldRule::Result field_words(const PageField& field, const ui::FormView& form,
                                            const PageState& state);

// Fills the registers of one row's field into the image, as a page write sends them. On a
// refusal the image is left as it was for this row.
[[nodiscard]] std::optional<FieldRefusal> fill_from_field(const RegisterDef& row,
                                                          const ui::FormView& form,
                                                          const PageState& state, RegImage& image);

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "device/page_state.h"
#include "device/reg_image.h"
#include "device/register_map.h"
#include "ui/form_view.h"

// Fills the registers of one row's field into the image, as a page write sends them: the
// words the state holds for the field (loaded, picked, or the board's for an untouched
// field), else the conversion of what the field shows. Returns the conversion error (without
// the full stop) when the field's text is not a number; the image is then left as it was for
// this row. The phase-order row (77) fills 77 to 79 from Edit37 and leaves them alone when its
// digits are not a valid order.
[[nodiscard]] std::optional<std::string> fill_from_field(const RegisterDef& row,
                                                         const ui::FormView& form,
                                                         const PageState& state, RegImage& image);

// The phase-order digits of a text: the characters at positions 0, 2, 4, 6, 8 and 10 (the
// ones between are not looked at), valid when each is a digit 0..6 and no two are equal.
struct PhaseOrder {
    bool too_short = false;  // fewer than eleven characters
    std::optional<std::array<std::uint8_t, 6>> digits;
};
[[nodiscard]] PhaseOrder parse_phase_order(const std::string& text);

// Whether six phase digits are an order the page takes: each 0..6 and no two equal. The
// backup file's phase keys are held to it too.
[[nodiscard]] bool is_phase_order(const std::array<std::uint8_t, 6>& digits);

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/reg_image.h"
#include "device/register_map.h"

// Register -> text conversions, written once for every page and the backup file. How a text
// becomes a field's words is the field's rule (field_rule.h).

// The shown text of a Number row from the registers in the image.
[[nodiscard]] std::string format_register(const RegisterDef& row, const RegImage& image);

// The quantity a Number row stands for: its raw bits read by its type, divided by its step
// (in double precision, unlike the shown text, which keeps the display's single precision).
[[nodiscard]] double register_value(const RegisterDef& row, const RegImage& image);

// The decimal places that a step shows.
[[nodiscard]] int step_decimals(Step step);
// How many raw units make one shown unit: 1, 10, 100 or 32768.
[[nodiscard]] std::uint32_t step_factor(Step step);

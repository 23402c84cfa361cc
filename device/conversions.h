#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/reg_image.h"
#include "device/register_map.h"

// Text <-> register conversions, written once for every page and the backup file. The number
// rules themselves are in text/number_text.h.

// The shown text of a Number row from the registers in the image.
[[nodiscard]] std::string format_register(const RegisterDef& row, const RegImage& image);

// The quantity a Number row stands for: its raw bits read by its type, divided by its step
// (in double precision, unlike the shown text, which keeps the display's single precision).
[[nodiscard]] double register_value(const RegisterDef& row, const RegImage& image);

// The decimal places that a step shows.
[[nodiscard]] int step_decimals(Step step);
// How many raw units make one shown unit: 1, 10, 100 or 32768.
[[nodiscard]] std::uint32_t step_factor(Step step);

// Converts a field's text by the row's type and step and stores the result in the image.
// Returns the conversion error (without full stop) and leaves the image alone on failure.
// 16-bit fields accept -32768..65535, 32-bit fields and gains the 32-bit range; outside it
// the text is refused rather than cut to its low bits.
[[nodiscard]] std::optional<std::string> store_text(const RegisterDef& row, std::string_view text,
                                                    RegImage& image);

// The 16-bit value of an integer field (-32768..65535), or the error.
struct Converted16 {
    std::optional<std::uint16_t> value;
    std::string error;
};
[[nodiscard]] Converted16 convert_integer16(std::string_view text);

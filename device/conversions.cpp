/*
 * Turns the raw bits of a register row into the quantity an operator reads. The row's type decides
 * how the bits are read, its step gives the divisor and the decimals, and the text and the numeric
 * conversion share both. The text passes through single precision while the numeric value ends in
 * double, so their last digits can differ.
 */
#include "device/conversions.h"

#include <limits>

#include "text/number_text.h"

namespace {

std::uint32_t factor(Step step) {
    switch (step) {
        case Step::Hundredth:
            return 100;
        case Step::Tenth:
            return 10;
        case Step::Q15:
            return 32768;
        case Step::One:
            break;
    }
    return 1;
}

// Q15 shows three decimals although one raw unit is 1/32768, so neighbouring raw values can share
// a text.
int decimals(Step step) {
    switch (step) {
        case Step::Hundredth:
            return 2;
        case Step::Tenth:
            return 1;
        case Step::Q15:
            return 3;
        case Step::One:
            break;
    }
    return 0;
}

// The product of raw value and step, held in single precision as the display shows it.
float scaled(long double raw, Step step) {
    return static_cast<float>(raw / static_cast<long double>(factor(step)));
}

}  // namespace

namespace {

// The row's raw bits read by its type.
long double raw_value(const RegisterDef& row, const RegImage& image) {
    switch (row.type) {
        case RegType::Signed16:
            // The cast restores the sign: word 0xFFFE becomes -2, not 65534.
            return static_cast<std::int16_t>(image.word(row.address));
        case RegType::Signed32:
            return image.signed_pair(row.address);
        case RegType::Unsigned32:
            return image.pair(row.address);
        default:
            return image.word(row.address);
    }
}

}  // namespace

std::string format_register(const RegisterDef& row, const RegImage& image) {
    const long double raw = raw_value(row, image);
    if (row.step == Step::One) {
        // Whole values bypass the float, which would round 32-bit counts above 2^24.
        return std::to_string(static_cast<long long>(raw));
    }
    return text::format_fixed(scaled(raw, row.step), decimals(row.step));
}

double register_value(const RegisterDef& row, const RegImage& image) {
    return static_cast<double>(raw_value(row, image) / static_cast<long double>(factor(row.step)));
}

int step_decimals(Step step) {
    return decimals(step);
}

std::uint32_t step_factor(Step step) {
    return factor(step);
}

#include "device/conversions.h"

#include <limits>

#include "text/number_text.h"

namespace {

constexpr std::int64_t kMin16 = -32768;
constexpr std::int64_t kMax16 = 65535;
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32u = std::numeric_limits<std::uint32_t>::max();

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

Converted16 convert_integer16(std::string_view text) {
    const auto v = text::parse_integer(text);
    if (!v)
        return {std::nullopt, text::invalid_integer(text)};
    if (*v < kMin16 || *v > kMax16)
        return {std::nullopt, text::out_of_range(text)};
    return {static_cast<std::uint16_t>(*v), {}};
}

std::optional<std::string> store_text(const RegisterDef& row, std::string_view text,
                                      RegImage& image) {
    if (row.is_pair()) {
        std::int64_t value = 0;
        if (row.step == Step::One) {
            const auto v = text::parse_integer(text);
            if (!v)
                return text::invalid_integer(text);
            value = *v;
        } else {
            const auto v = text::parse_float(text);
            if (!v)
                return text::invalid_float(text);
            const auto product = v->truncated_times(factor(row.step));
            if (!product || *product < kMin32 || *product > kMax32u)
                return text::out_of_range(text);
            value = *product;
        }
        image.set_pair(row.address, static_cast<std::uint32_t>(value));
        return std::nullopt;
    }
    if (row.step == Step::One) {
        const auto c = convert_integer16(text);
        if (!c.value)
            return c.error;
        image.set_word(row.address, *c.value);
        return std::nullopt;
    }
    const auto v = text::parse_float(text);
    if (!v)
        return text::invalid_float(text);
    const auto product = v->truncated_times(factor(row.step));
    if (!product || *product < kMin16 || *product > kMax16)
        return text::out_of_range(text);
    image.set_word(row.address, static_cast<std::uint16_t>(*product));
    return std::nullopt;
}

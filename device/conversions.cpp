#include "device/conversions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr std::int64_t kMin16 = -32768;
constexpr std::int64_t kMax16 = 65535;
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32u = std::numeric_limits<std::uint32_t>::max();

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

long double factor(Step step) {
    switch (step) {
        case Step::Hundredth:
            return 100.0L;
        case Step::Tenth:
            return 10.0L;
        case Step::Q15:
            return 32768.0L;
        case Step::One:
            break;
    }
    return 1.0L;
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
    return static_cast<float>(raw / factor(step));
}

}  // namespace

std::optional<std::int32_t> parse_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d =
            hex ? hex_digit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (hex) {
        // Hexadecimal covers the full 32 bits and wraps into the signed range.
        const auto bits = static_cast<std::uint32_t>(value);
        const auto signed_bits = static_cast<std::int32_t>(bits);
        return negative ? static_cast<std::int32_t>(0u - bits) : signed_bits;
    }
    const std::int64_t v =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (v < kMin32 || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<long double> parse_float(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b]))
        ++b;
    while (e > b && is_blank(text[e - 1]))
        --e;
    std::string s(text.substr(b, e - b));
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    const long double v = std::strtold(s.c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string invalid_integer(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::string invalid_float(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

std::string out_of_range(std::string_view text) {
    return "'" + std::string(text) + "' is out of range";
}

std::string format_fixed(double value, int places) {
    long double p = 1.0L;
    for (int i = 0; i < places; ++i)
        p *= 10.0L;
    const long long r = std::llround(static_cast<long double>(value) * p);
    const unsigned long long mag =
        r < 0 ? 0ull - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    const auto unit = static_cast<unsigned long long>(p);
    std::string text = (r < 0 ? "-" : "") + std::to_string(mag / unit);
    if (places > 0) {
        std::string frac = std::to_string(mag % unit);
        text += "." + std::string(static_cast<std::size_t>(places) - frac.size(), '0') + frac;
    }
    return text;
}

std::string format_register(const RegisterDef& row, const RegImage& image) {
    long double raw = 0;
    switch (row.type) {
        case RegType::Signed16:
            raw = static_cast<std::int16_t>(image.word(row.address));
            break;
        case RegType::Signed32:
            raw = image.signed_pair(row.address);
            break;
        case RegType::Unsigned32:
            raw = image.pair(row.address);
            break;
        default:
            raw = image.word(row.address);
            break;
    }
    if (row.step == Step::One) {
        return std::to_string(static_cast<long long>(raw));
    }
    return format_fixed(scaled(raw, row.step), decimals(row.step));
}

Converted16 convert_integer16(std::string_view text) {
    const auto v = parse_integer(text);
    if (!v)
        return {std::nullopt, invalid_integer(text)};
    if (*v < kMin16 || *v > kMax16)
        return {std::nullopt, out_of_range(text)};
    return {static_cast<std::uint16_t>(*v), {}};
}

std::optional<std::string> store_text(const RegisterDef& row, std::string_view text,
                                      RegImage& image) {
    if (row.is_pair()) {
        std::int64_t value = 0;
        if (row.step == Step::One) {
            const auto v = parse_integer(text);
            if (!v)
                return invalid_integer(text);
            value = *v;
        } else {
            const auto v = parse_float(text);
            if (!v)
                return invalid_float(text);
            const long double product = std::trunc(*v * factor(row.step));
            if (product < kMin32 || product > kMax32u)
                return out_of_range(text);
            value = static_cast<std::int64_t>(product);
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
    const auto v = parse_float(text);
    if (!v)
        return invalid_float(text);
    const long double product = std::trunc(*v * factor(row.step));
    if (product < kMin16 || product > kMax16)
        return out_of_range(text);
    image.set_word(row.address, static_cast<std::uint16_t>(static_cast<std::int64_t>(product)));
    return std::nullopt;
}

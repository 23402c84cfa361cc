/*
 * Reads operator-typed numbers and writes them back without consulting the locale. The integer
 * readers go through the text once, sign first, then hexadecimal prefix, then digits, and differ
 * in how they treat blanks and large values. parse_float reduces its text to a sign, significant
 * digits and a power of ten in a Decimal, and Decimal::truncated_times later scales those digits
 * in integer arithmetic. Bad input comes back as nullopt, and the message builders word the error
 * separately.
 */
#include "text/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace text {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A plain comparison accepts any char value, while std::isdigit is undefined for a negative one.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no digit, which both integer readers test as d < 0.
int hex_digit(char c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Any exponent past this is far beyond every range a number can take here; saturating keeps
// the exponent arithmetic inside 64 bits without changing an answer.
constexpr std::int64_t kExponentCap = 1'000'000'000'000;

// The platform reads a decimal text into its extended floating type and refuses a magnitude
// that type cannot hold. Only a number with the largest decimal exponent needs the exact test.
bool fits_extended(const std::string& digits, std::int64_t exponent) {
    // Expects digits non-empty and without a leading zero, so that leading is the power of ten of
    // the first digit: "123" with exponent 2 is 12300, leading 4. Tiny numbers pass here without
    // reaching strtold, so underflow refuses nothing.
    constexpr std::int64_t kMax10 = std::numeric_limits<long double>::max_exponent10;
    const std::int64_t leading = static_cast<std::int64_t>(digits.size()) - 1 + exponent;
    if (leading != kMax10)
        return leading < kMax10;
    // The spelling has no decimal point, so the locale does not matter. strtold, not
    // from_chars: mingw-w64's C++ library refuses every long double past double's range.
    const std::string spelled = digits + "e" + std::to_string(exponent);
    // strtold sets errno on failure but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long double value = std::strtold(spelled.c_str(), nullptr);
    return errno != ERANGE && std::isfinite(value);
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
    // Catches empty or blank text, a bare sign and a bare "$" or "0x".
    if (i == text.size())
        return std::nullopt;
    // Bounded digit by digit, so a long run of digits cannot overflow.
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hex ? hex_digit(text[i]) : (is_digit(text[i]) ? text[i] - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (hex) {
        // Negating in unsigned arithmetic wraps instead of overflowing: "-$1" becomes 0xFFFFFFFF
        // and reads as -1.
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::int64_t v =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<std::int64_t> parse_whole(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b]))
        ++b;
    while (e > b && is_blank(text[e - 1]))
        --e;
    const std::string_view s = text.substr(b, e - b);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == s.size())
        return std::nullopt;
    constexpr std::int64_t kCap = std::int64_t{1} << 62;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? hex_digit(s[i]) : (is_digit(s[i]) ? s[i] - '0' : -1);
        if (d < 0)
            return std::nullopt;
        const int base = hex ? 16 : 10;
        // Dividing the cap first keeps the product inside 64 bits, and a capped value stays
        // capped. The loop still checks the remaining digits, so a stray letter after a huge
        // number gives nullopt.
        value = value > kCap / base ? kCap : std::min(value * base + d, kCap);
    }
    return negative ? -value : value;
}

std::optional<Decimal> parse_float(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b]))
        ++b;
    while (e > b && is_blank(text[e - 1]))
        --e;
    const std::string_view s = text.substr(b, e - b);
    std::size_t i = 0;
    Decimal number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        number.negative_ = s[i] == '-';
        ++i;
    }
    std::string mantissa;
    std::int64_t fraction_digits = 0;
    while (i < s.size() && is_digit(s[i]))
        mantissa += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Digits on both sides of the point go into one mantissa; fraction_digits remembers where
        // the point stood.
        for (; i < s.size() && is_digit(s[i]); ++i, ++fraction_digits)
            mantissa += s[i];
    }
    if (mantissa.empty())
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exponent_negative = s[i] == '-';
            ++i;
        }
        const std::size_t first = i;
        for (; i < s.size() && is_digit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), kExponentCap);
        // "1e" and "1e+" are refused: an exponent mark needs at least one digit.
        if (i == first)
            return std::nullopt;
        if (exponent_negative)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;

    const auto first = mantissa.find_first_not_of('0');
    // A fresh Decimal drops the sign and exponent, so "-0e99999" is plain zero and skips the range
    // test.
    if (first == std::string::npos)
        return Decimal{};
    const auto last = mantissa.find_last_not_of('0');
    // "-012.50e1" collects "01250" with two fraction digits. Trimming leaves "125", and the
    // exponent is 1 - 2 + 1 = 0, so the value is -125.
    number.digits_ = mantissa.substr(first, last + 1 - first);
    number.exponent_ =
        exponent - fraction_digits + static_cast<std::int64_t>(mantissa.size() - 1 - last);
    if (!fits_extended(number.digits_, number.exponent_))
        return std::nullopt;
    return number;
}

// Splits the digits at the decimal point and scales each side. "12.7" times 3: whole is 12, the
// carry is 7 * 3 / 10 = 2, and the result is 36 + 2 = 38.
std::optional<std::int64_t> Decimal::truncated_times(std::uint32_t factor) const {
    if (digits_.empty() || factor == 0)
        return 0;
    const auto count = static_cast<std::int64_t>(digits_.size());
    // Zero or negative for a number below one: 0.0012 is "12" with exponent -4, giving -2, the two
    // zeros after the point.
    const std::int64_t whole_length = count + exponent_;  // digits before the point
    // Twenty whole digits are past the 64-bit range before any factor.
    if (whole_length > 19)
        return std::nullopt;
    const auto digit = [this](std::int64_t k) -> std::uint64_t {
        return static_cast<std::uint64_t>(digits_[static_cast<std::size_t>(k)] - '0');
    };
    std::uint64_t whole = 0;
    for (std::int64_t k = 0; k < whole_length; ++k)
        whole = whole * 10 + (k < count ? digit(k) : 0);
    // floor(factor × fraction), carried in from the last digit as in long multiplication: exact
    // however many digits the fraction has. Leading zeros of the fraction only shift the carry.
    std::uint64_t carry = 0;
    // The carry stays below factor, so the sum fits easily in 64 bits.
    for (std::int64_t k = count - 1; k >= std::max<std::int64_t>(whole_length, 0); --k)
        carry = (digit(k) * factor + carry) / 10;
    // Stopping at a zero carry matters: a hugely negative exponent would otherwise mean up to
    // about 10^12 rounds.
    for (std::int64_t zeros = -whole_length; zeros > 0 && carry > 0; --zeros)
        carry /= 10;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Tests whole * factor + carry against the limit without computing it, since the product
    // itself could overflow. The early return for factor 0 keeps this division valid.
    if (whole > (kMax - carry) / factor)
        return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(whole * factor + carry);
    return negative_ ? -magnitude : magnitude;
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

// Rounds the scaled value to an integer, then splits that integer at the point. The scaled value
// must fit in a long long. A value that rounds to zero loses its minus sign: -0.004 with two
// places gives "0.00".
std::string format_fixed(double value, int places) {
    long double p = 1.0L;
    for (int i = 0; i < places; ++i)
        p *= 10.0L;
    const long long r = std::llround(static_cast<long double>(value) * p);
    const unsigned long long mag =
        r < 0 ? 0ull - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    const auto unit = static_cast<unsigned long long>(p);
    std::string shown = (r < 0 ? "-" : "") + std::to_string(mag / unit);
    if (places > 0) {
        std::string frac = std::to_string(mag % unit);
        // Restores the zeros that to_string drops: 3.05 with three places is 3050, split into 3
        // and 50, shown as "3.050".
        shown += "." + std::string(static_cast<std::size_t>(places) - frac.size(), '0') + frac;
    }
    return shown;
}

}  // namespace text

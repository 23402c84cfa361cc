/*
 * Converts operator text to a signed 32-bit integer by hand and words the message for text that is
 * refused. parse_int takes the sign, then the base prefix, then adds up the digits in 64 bits.
 */
#include "rtu_demo/integer_text.h"

namespace rtu_demo {

namespace {

// Letters of either case get 10 to 15 and the base decides at the end: 'a' is 10 in base 16 but -1
// in base 10.
int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> parse_int(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The sign precedes the prefix, so "-$10" is -16. At this point i is at most text.size(), so
    // the subtraction below cannot wrap.
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (text.size() - i >= 2 && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // No digits are left after the sign or prefix, as in "", "-" or "0x".
    if (i == text.size()) {
        return std::nullopt;
    }
    // The magnitude is bounded digit by digit, so a long run of digits cannot overflow.
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0) {
            return std::nullopt;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    // Negated while still 64 bits wide, so -2147483648 is reached without overflow.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string not_an_integer(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid integer value";
    return message;
}

}  // namespace rtu_demo

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number texts of both programs. The operator types the same numbers into servocfg and
// rtu_demo, so they follow one set of rules, whatever the process locale says.
namespace text {

// The platform's integer conversion: leading blanks, an optional sign, then decimal digits or
// hexadecimal after "$" or "0x"; nothing after. Decimal outside the signed 32-bit range is
// refused; hexadecimal spells up to 32 bits and wraps into the signed range ($FFFFFFFF is -1).
[[nodiscard]] std::optional<std::int32_t> parse_integer(std::string_view text);

// A whole number as the register pages' fields, the client's keys and the backup file take
// it: blanks (spaces, tabs) around it are ignored, then an optional sign, then decimal digits,
// or hexadecimal digits after "$" or "0x" that spell the number itself ($FFFF is 65535 and
// $FFFFFFFF 4294967295, never -1). A magnitude past 2^62 reads as 2^62 with its sign: out of
// every range a field has, which says more than "not a number".
[[nodiscard]] std::optional<std::int64_t> parse_whole(std::string_view text);

class Decimal;

// The platform's floating conversion, with '.' as the decimal point in every locale: blanks
// around, an optional sign, digits with an optional '.' fraction (".5" and "5." count), an
// optional exponent. A magnitude beyond the extended floating range is refused, as there.
[[nodiscard]] std::optional<Decimal> parse_float(std::string_view text);

// A decimal text kept as its digits, so that scaling it by a register step is decimal
// arithmetic: binary floating point would store "0.53" at step 0.01 as 52.
class Decimal {
  public:
    // Below zero (a zero is never negative, whatever its sign).
    [[nodiscard]] bool negative() const { return negative_ && !digits_.empty(); }
    // value × factor truncated toward zero; nullopt when that leaves the 64-bit range.
    [[nodiscard]] std::optional<std::int64_t> truncated_times(std::uint32_t factor) const;

  private:
    friend std::optional<Decimal> parse_float(std::string_view text);

    bool negative_ = false;
    std::string digits_;         // no leading or trailing zeros; empty for zero
    std::int64_t exponent_ = 0;  // value = digits_ × 10^exponent_
};

// The conversion errors, without the full stop (the error report adds it).
[[nodiscard]] std::string invalid_integer(std::string_view text);
[[nodiscard]] std::string invalid_float(std::string_view text);
[[nodiscard]] std::string out_of_range(std::string_view text);

// "%.Nf" with halves rounded away from zero, as the platform's formatting does.
[[nodiscard]] std::string format_fixed(double value, int decimals);

}  // namespace text

/*
 * Converts between what an operator types, picks or loads from a file and the register words of a
 * field, and words the refusal when the input does not fit. The field's display kind chooses the
 * path: numbers are parsed, scaled and checked against their register type, lists and check boxes
 * become one word, and phase orders pack six digits into three words. Range checks come before the
 * split into words, because the split drops excess bits. Refusals carry both languages, so the
 * choice of language can wait until the box is shown.
 */
#include "device/field_rule.h"

#include <algorithm>
#include <limits>

#include "device/conversions.h"
#include "device/field_captions.h"
#include "text/number_text.h"
#include "ui/language_tables.h"

namespace {

// Stands in the word of a list that has nothing selected.
constexpr std::uint16_t kNoSelection = 0xFFFF;

// Both ends are inclusive. 64 bits hold the negative end of Signed32 as well as the top of
// Unsigned32.
struct RawRange {
    std::int64_t low;
    std::int64_t high;
};

// The raw values a number row's register type holds.
RawRange raw_range(const RegisterDef& row) {
    switch (row.type) {
        case RegType::Signed16:
            return {std::numeric_limits<std::int16_t>::min(),
                    std::numeric_limits<std::int16_t>::max()};
        case RegType::Signed32:
            return {std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()};
        case RegType::Unsigned32:
            return {0, std::numeric_limits<std::uint32_t>::max()};
        default:
            return {0, std::numeric_limits<std::uint16_t>::max()};
    }
}

// A raw value in shown units, truncated toward zero to the step's decimals: the end of a range
// as the field would show it ("655.35", "131071.999").
std::string shown_units(std::int64_t raw, Step step) {
    const auto factor = static_cast<std::int64_t>(step_factor(step));
    const int decimals = step_decimals(step);
    // Negating in unsigned arithmetic gives the magnitude without signed overflow; the sign is
    // written separately, so -0.50 keeps its minus although its whole part is 0.
    const std::uint64_t magnitude =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / factor);
    if (decimals > 0) {
        std::uint64_t unit = 1;
        for (int i = 0; i < decimals; ++i)
            unit *= 10;
        // Raw 65535 at step 0.01 leaves 35, giving "655.35". A remainder of 5 gives "5", which the
        // next line pads to "05"; without the padding 0.05 would read as 0.5.
        const std::string fraction = std::to_string(magnitude % factor * unit / factor);
        text +=
            "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

std::string quoted_zh(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// The high word comes first: 70000 (0x11170) becomes 1 and 4464. Negative values keep their two's
// complement bits, so -2 becomes 0xFFFF, 0xFFFE in two words or 0xFFFE in one. The caller must
// have checked the range.
FieldRule::Words split_words(const PageField& field, std::int64_t raw) {
    const auto bits = static_cast<std::uint32_t>(raw);
    if (field.words == 2)
        return {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits)};
    return {static_cast<std::uint16_t>(bits)};
}

}  // namespace

ui::MessageBox FieldRefusal::box(bool english) const {
    // Text that is no number gets the error report; the other refusals are warnings.
    if (why == Why::NotNumber)
        return ui::error_report(pick(english));
    return {ui::BoxKind::Warning, ui::kWarningTitle.pick(english), pick(english)};
}

// Looks the field up by name; an unknown name gives no rule rather than one without a row.
std::optional<FieldRule> FieldRule::of(std::string_view field) {
    const PageField* f = find_page_field(field);
    if (f == nullptr)
        return std::nullopt;
    return FieldRule(*f);
}

// Tries the caption table first, then numbers the general registers from 1, so the first of them
// is "Register1". The control's name is the last resort, so the result still identifies the field.
std::string FieldRule::caption(bool english) const {
    if (const FieldCaption* c = find_field_caption(field_.field))
        return c->caption.pick(english);
    if (kGeneralRegisters.holds(field_.first)) {
        const std::string index = std::to_string(field_.first - kGeneralRegisters.start + 1);
        return (english ? "Register" : "寄存器") + index;
    }
    return std::string(field_.field);
}

std::size_t FieldRule::items() const {
    if (field_.row->display != ShowAs::List)
        return 0;
    const ui::ItemList* list = ui::find_list(field_.field);
    if (list == nullptr)
        return ui::fixed_list_items(field_.field).size();
    // The language lists and the form's own items may differ in length. The longest counts, so an
    // index that exists in one of them is not refused.
    return std::max({list->zh.size(), list->en.size(), list->form_items().size()});
}

std::string FieldRule::range_text(bool english) const {
    const std::string to = english ? " to " : "～";
    switch (field_.row->display) {
        case ShowAs::Check:
            return english ? "0 or 1" : "0 或 1";
        case ShowAs::List:
            // Four items read "0 to 3". The empty list is handled apart because 0 - 1 would wrap
            // to a huge unsigned number.
            return items() == 0 ? std::string(english ? "no items" : "没有可选项")
                                : "0" + to + std::to_string(items() - 1);
        case ShowAs::Phase:
            return english ? "six different digits 0 to 6, such as 1,2,3,4,5,6"
                           : "六个互不相同的 0～6 数字，如 1,2,3,4,5,6";
        default: {
            const RawRange range = raw_range(*field_.row);
            return shown_units(range.low, field_.row->step) + to +
                   shown_units(range.high, field_.row->step);
        }
    }
}

FieldRefusal FieldRule::out_of_range(std::string_view text) const {
    return {FieldRefusal::Why::OutOfRange,
            caption(false) + "：" + quoted_zh(text) + "超出取值范围 " + range_text(false),
            caption(true) + ": " + std::string(text) + " is out of range: " + range_text(true)};
}

// Parses by step, scales to raw units, checks the range and splits into words. At step 0.01 the
// text "12.5" becomes raw 1250.
FieldRule::Result FieldRule::number_words(std::string_view text) const {
    const RawRange range = raw_range(*field_.row);
    std::int64_t raw = 0;
    if (field_.row->step == Step::One) {
        const auto value = text::parse_whole(text);
        if (!value) {
            const std::string message = text::invalid_integer(text);
            return FieldRefusal{FieldRefusal::Why::NotNumber, message, message};
        }
        raw = *value;
    } else {
        const auto value = text::parse_float(text);
        if (!value) {
            const std::string message = text::invalid_float(text);
            return FieldRefusal{FieldRefusal::Why::NotNumber, message, message};
        }
        // Truncated toward zero: 1.239 at step 0.01 is 1.23, as the page has always stored it.
        // Below zero is no value of an unsigned field, however little below.
        const auto product = value->truncated_times(step_factor(field_.row->step));
        // An empty product counts as out of range. The sign is tested on the typed value because
        // -0.004 at step 0.01 truncates to raw 0 and would pass the check below.
        if (!product || (range.low == 0 && value->negative()))
            return out_of_range(text);
        raw = *product;
    }
    // At step 0.01 in an unsigned 16-bit field, "700" is raw 70000 and is refused here;
    // split_words would cut it to 4464.
    if (raw < range.low || raw > range.high)
        return out_of_range(text);
    return split_words(field_, raw);
}

// Only phase fields have a text format of their own; other kinds are taken as numbers. A phase
// text that is too short, holds a non-digit or repeats a digit ends in the same refusal.
FieldRule::Result FieldRule::from_text(std::string_view text) const {
    if (field_.row->display != ShowAs::Phase)
        return number_words(text);
    const PhaseText phase = parse_phase_text(text);
    if (phase.digits && is_phase_order(*phase.digits))
        return phase_words(*phase.digits);
    return FieldRefusal{FieldRefusal::Why::NotPhaseOrder,
                        caption(false) + "：" + quoted_zh(text) + "不是" + range_text(false),
                        caption(true) + ": " + std::string(text) + " is not " + range_text(true)};
}

// The index is not compared with the item count; a negative one means that nothing is selected.
FieldRule::Words FieldRule::from_index(int index) const {
    return {index < 0 ? kNoSelection : static_cast<std::uint16_t>(index)};
}

FieldRule::Words FieldRule::from_check(bool checked) {
    return {static_cast<std::uint16_t>(checked ? 1 : 0)};
}

// Takes lists and check boxes by number, not by item text, and checks that number against the
// choices. Other kinds follow the rule for typed text.
FieldRule::Result FieldRule::from_value(std::string_view value) const {
    const ShowAs display = field_.row->display;
    if (display != ShowAs::List && display != ShowAs::Check)
        return from_text(value);
    const auto number = text::parse_whole(value);
    if (!number) {
        const std::string message = text::invalid_integer(value);
        return FieldRefusal{FieldRefusal::Why::NotNumber, message, message};
    }
    // Three items give a last index of 2. A list without items gives -1, so every number is
    // refused.
    const std::int64_t last = display == ShowAs::Check ? 1 : static_cast<std::int64_t>(items()) - 1;
    if (*number < 0 || *number > last) {
        return FieldRefusal{
            FieldRefusal::Why::NotItem,
            caption(false) + "：" + quoted_zh(value) + "不在可选值 " + range_text(false) + " 之中",
            caption(true) + ": " + std::string(value) +
                " is not one of its values: " + range_text(true)};
    }
    return Words{static_cast<std::uint16_t>(*number)};
}

// Phase words must hold 1 to 6, each once; a zero digit fails here. For other kinds only the
// number of words counts, not their values.
bool FieldRule::file_can_hold(std::span<const std::uint16_t> words) const {
    if (field_.row->display == ShowAs::Phase)
        return words.size() == 3 && is_phase_order(phase_digits(words), 1);
    return words.size() == field_.words;
}

// Unpacks the low byte before the high one, so 0x0201 gives 1, 2. Missing words leave zeros, and
// words past the third are ignored.
PhaseDigits phase_digits(std::span<const std::uint16_t> words) {
    PhaseDigits digits{};
    for (std::size_t r = 0; r < 3 && r < words.size(); ++r) {
        digits[2 * r] = static_cast<std::uint8_t>(words[r] & 0xFF);
        digits[2 * r + 1] = static_cast<std::uint8_t>(words[r] >> 8);
    }
    return digits;
}

// The inverse of phase_digits: 1, 2 pack to 0x0201.
FieldRule::Words phase_words(const PhaseDigits& d) {
    FieldRule::Words words;
    for (std::size_t r = 0; r < 3; ++r)
        words.push_back(static_cast<std::uint16_t>(d[2 * r + 1] << 8 | d[2 * r]));
    return words;
}

// A count of exactly 1 rules out repeats. With lowest 1, six different digits up to 6 must be all
// of 1 to 6; with lowest 0, one of the seven possible digits is left out.
bool is_phase_order(const PhaseDigits& digits, std::uint8_t lowest) {
    return std::all_of(digits.begin(), digits.end(), [&](std::uint8_t d) {
        return d >= lowest && d <= 6 && std::count(digits.begin(), digits.end(), d) == 1;
    });
}

namespace {

// The characters of a UTF-8 text, one code point each; a byte that does not start a valid
// sequence counts as one character.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The leading bits give the sequence length: 110 starts two bytes, 1110 three, 11110 four.
        std::size_t length = b < 0x80         ? 1
                             : (b >> 5) == 6  ? 2
                             : (b >> 4) == 14 ? 3
                             : (b >> 3) == 30 ? 4
                                              : 1;
        // A sequence cut off by the end of the text is taken as a single byte, so the loop below
        // does not read past the end.
        if (i + length > text.size())
            length = 1;
        // The shift masks off the length bits, and each following byte adds six bits: EF BC 8C
        // becomes U+FF0C, the full-width comma.
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

}  // namespace

// Works on characters, not bytes, so digits keep their positions when a separator takes several
// bytes.
PhaseText parse_phase_text(std::string_view text) {
    const auto chars = characters(text);
    // Six digits and five separators make 11 characters. The true flag sets a text that is still
    // too short apart from one with a wrong character.
    if (chars.size() < 11)
        return {true, std::nullopt};
    PhaseDigits digits{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Digits sit at positions 0, 2, 4 up to 10. The separators between them are not examined,
        // so "1,2" and "1，2" read alike.
        const char32_t c = chars[2 * i];
        // Any other character is no digit, whatever its code minus '0' leaves in a byte.
        if (c < U'0' || c > U'9')
            return {false, std::nullopt};
        digits[i] = static_cast<std::uint8_t>(c - U'0');
    }
    return {false, digits};
}

#include "device/field_fill.h"

#include <algorithm>
#include <array>
#include <vector>

#include "device/conversions.h"

namespace {

constexpr std::uint8_t kPhaseFirst = 77;

// The characters of a UTF-8 text, one code point each; a byte that does not start a valid
// sequence counts as one character.
std::vector<char32_t> characters(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80         ? 1
                             : (b >> 5) == 6  ? 2
                             : (b >> 4) == 14 ? 3
                             : (b >> 3) == 30 ? 4
                                              : 1;
        if (i + length > text.size())
            length = 1;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

std::optional<std::string> fill_phase(const ui::FormView& form, const RegisterDef& row,
                                      RegImage& image) {
    const PhaseOrder order = parse_phase_order(form.text(row.field));
    if (order.too_short)
        return std::string("Range check error");
    if (!order.digits)
        return std::nullopt;  // not a valid order: the registers go out as they stand
    const auto& d = *order.digits;
    for (std::uint8_t r = 0; r < 3; ++r) {
        image.set_word(static_cast<std::uint8_t>(kPhaseFirst + r),
                       static_cast<std::uint16_t>(d[2 * r + 1] << 8 | d[2 * r]));
    }
    return std::nullopt;
}

}  // namespace

PhaseOrder parse_phase_order(const std::string& text) {
    const auto chars = characters(text);
    if (chars.size() < 11)
        return {true, std::nullopt};
    std::array<std::uint8_t, 6> d{};
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(chars[2 * i] - U'0');
    if (!is_phase_order(d))
        return {false, std::nullopt};
    return {false, d};
}

bool is_phase_order(const std::array<std::uint8_t, 6>& digits) {
    return std::all_of(digits.begin(), digits.end(), [&digits](std::uint8_t d) {
        return d <= 6 && std::count(digits.begin(), digits.end(), d) == 1;
    });
}

std::optional<std::string> fill_from_field(const RegisterDef& row, const ui::FormView& form,
                                           const PageState& state, RegImage& image) {
    if (const PageField* field = find_page_field(row.field)) {
        if (auto words = state.words_to_send(*field)) {
            for (std::size_t i = 0; i < words->size(); ++i)
                image.set_word(static_cast<std::uint8_t>(field->first + i), (*words)[i]);
            return std::nullopt;
        }
    }
    switch (row.display) {
        case ShowAs::Phase:
            return fill_phase(form, row, image);
        case ShowAs::List:
            image.set_word(row.address, static_cast<std::uint16_t>(form.selected_index(row.field)));
            return std::nullopt;
        case ShowAs::Check:
            image.set_word(row.address, form.checked(row.field) ? 1 : 0);
            return std::nullopt;
        default:
            return store_text(row, form.text(row.field), image);
    }
}

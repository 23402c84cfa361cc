#include "device/field_fill.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "device/conversions.h"

namespace {

constexpr std::uint8_t kPhaseFirst = 77;

void put_words(const RegisterDef& row, const std::vector<std::uint16_t>& words, RegImage& image) {
    for (std::size_t i = 0; i < words.size(); ++i)
        image.set_word(static_cast<std::uint8_t>(row.address + i), words[i]);
}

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

std::optional<std::string> fill_phase(const ui::FormView& form, const FieldMemory& memory,
                                      const RegisterDef& row, RegImage& image) {
    const std::string shown = form.text(row.field);
    if (auto words = memory.unchanged(row.field, shown)) {
        // The three words are 77..79 whichever of the three rows asks.
        for (std::size_t i = 0; i < words->size(); ++i)
            image.set_word(static_cast<std::uint8_t>(kPhaseFirst + i), (*words)[i]);
        return std::nullopt;
    }
    const PhaseOrder order = parse_phase_order(shown);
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
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] > 6 || std::count(d.begin(), d.end(), d[i]) > 1)
            return {false, std::nullopt};
    }
    return {false, d};
}

std::optional<std::string> fill_from_field(const RegisterDef& row, const ui::FormView& form,
                                           const FieldMemory& memory, RegImage& image) {
    switch (row.display) {
        case ShowAs::Phase:
            return fill_phase(form, memory, row, image);
        case ShowAs::List: {
            const int index = form.selected_index(row.field);
            if (const auto shown = memory.shown(row.field)) {
                // A list shows the remembered value by selecting it, or by selecting nothing
                // when the value lies beyond its items (also after a language switch refilled
                // it with fewer). The operator can only pick an item, never clear one, so no
                // selection always stands for the remembered value.
                int value = -1;
                const auto& state = shown->state;
                std::from_chars(state.data(), state.data() + state.size(), value);
                if (index == value || index < 0) {
                    put_words(row, shown->words, image);
                    return std::nullopt;
                }
            }
            image.set_word(row.address, static_cast<std::uint16_t>(index));
            return std::nullopt;
        }
        case ShowAs::Check: {
            const bool on = form.checked(row.field);
            if (auto words = memory.unchanged(row.field, on ? "1" : "0")) {
                put_words(row, *words, image);
                return std::nullopt;
            }
            image.set_word(row.address, on ? 1 : 0);
            return std::nullopt;
        }
        default: {
            const std::string shown = form.text(row.field);
            if (auto words = memory.unchanged(row.field, shown)) {
                put_words(row, *words, image);
                return std::nullopt;
            }
            return store_text(row, shown, image);
        }
    }
}

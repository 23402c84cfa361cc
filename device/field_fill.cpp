/*
 * Collects the words a page write sends. Words held by the page state come first; what the control
 * shows is converted only when the state has none, and a refusal is handed back before the image
 * is touched.
 */
#include "device/field_fill.h"

FieldRule::Result field_words(const PageField& field, const ui::FormView& form,
                              const PageState& state) {
    // Asking the state first keeps raw values that the shown text or selection cannot reproduce
    // exactly.
    if (auto words = state.words_to_send(field))
        return std::move(*words);
    const FieldRule rule(field);
    switch (field.row->display) {
        case ShowAs::List:
            return rule.from_index(form.selected_index(field.field));
        case ShowAs::Check:
            return FieldRule::from_check(form.checked(field.field));
        default:
            return rule.from_text(form.text(field.field));
    }
}

std::optional<FieldRefusal> fill_from_field(const RegisterDef& row, const ui::FormView& form,
                                            const PageState& state, RegImage& image) {
    const PageField* field = find_page_field(row.field);
    // A row without a page field adds nothing and is no refusal.
    if (field == nullptr)
        return std::nullopt;
    auto result = field_words(*field, form, state);
    if (auto* refusal = std::get_if<FieldRefusal>(&result))
        return std::move(*refusal);
    const auto& words = std::get<FieldRule::Words>(result);
    for (std::size_t i = 0; i < words.size(); ++i)
        image.set_word(static_cast<std::uint8_t>(field->first + i), words[i]);
    return std::nullopt;
}

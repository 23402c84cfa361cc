/*
 * Turns the start and count lists into a register range and reads or writes it through one guarded
 * command. A write fills the image from the edits first and sends from it afterwards, so a refused
 * field stops the write even when it lies outside the chosen range.
 */
#include "device/general_register_page.h"

#include <string>
#include <vector>

#include "device/field_fill.h"
#include "device/register_map.h"

namespace {

constexpr std::uint8_t kFirst = kGeneralRegisters.start;
constexpr int kRegisters = kGeneralRegisters.count;

}  // namespace

std::optional<GeneralRegisterPage::Range> GeneralRegisterPage::range() const {
    const int start = form_.selected_index("ComboBox14");
    const int count = form_.selected_index("ComboBox15") + 1;
    // With eight registers from 208, index 5 and count 3 give 213 to 215, while index 5 and count
    // 4 add up to 9 and give no range. A list without a selection (-1) fails here too.
    if (start < 0 || count < 1 || start + count > kRegisters)
        return std::nullopt;
    return Range{static_cast<std::uint8_t>(kFirst + start), static_cast<std::uint16_t>(count)};
}

void GeneralRegisterPage::Button2Click() {
    auto c = link_.command();
    if (!c)
        return;
    if (const auto r = range())
        c.read_registers(r->start, r->count);
}

void GeneralRegisterPage::Button3Click() {
    auto c = link_.command();
    if (!c)
        return;
    for (int k = 0; k < kRegisters; ++k) {
        const RegisterDef* row = find_register(static_cast<std::uint8_t>(kFirst + k));
        if (auto refusal = fill_from_field(*row, form_, link_.state(), c.image()))
            return c.fail(refusal->box(link_.english()));
    }
    const auto r = range();
    if (!r)
        return;
    if (r->count == 1) {
        c.write_register(r->start);
        return;
    }
    c.raise_write_lock();
    c.write_registers(r->start, r->count);
}

void GeneralRegisterPage::ComboBox14Change() {
    const int start = form_.selected_index("ComboBox14");
    if (start < 0 || start >= kRegisters)
        return;
    std::vector<std::string> counts;
    for (int n = 1; n <= kRegisters - start; ++n)
        counts.push_back(std::to_string(n));
    // The items go before the selection: index 0 must name an entry of the new list.
    ui_.update(ui::ControlUpdate::set_items("ComboBox15", std::move(counts)));
    ui_.update(ui::ControlUpdate::select("ComboBox15", 0));
}

/*
 * Collects every change of a language switch in one vector and hands it to the sink in a single
 * call. The order inside counts: each list's items come before its selection, because a refill
 * clears it.
 */
#include "app/language_switch.h"

#include <string>
#include <vector>

#include "ui/language_tables.h"

namespace app {

void write_language(bool english, bool port_open, const ui::FormView& form, const PageState& state,
                    ui::UiSink& sink) {
    std::vector<ui::ControlUpdate> changes;
    for (const auto& row : ui::caption_table())
        changes.push_back(ui::ControlUpdate::set_text(row.control, row.pick(english)));
    changes.push_back(ui::ControlUpdate::set_text(ui::kPortButton.control,
                                                  ui::kPortButton.pick(english, port_open)));

    for (const auto& list : ui::list_table()) {
        const auto items = list.pick(english);
        const int count = static_cast<int>(items.size());
        int selected = 0;
        if (list.after_switch == ui::AfterSwitch::KeepIndex) {
            // Read before the refill, which clears the selection.
            int kept = form.selected_index(list.control);
            // For a list tied to a page field, the first word held in the page state takes
            // precedence over the index on screen.
            if (const PageField* field = find_page_field(list.control)) {
                if (const auto words = state.words_to_send(*field))
                    kept = words->front();
            }
            // With 4 items a kept index of 3 stays, while 4 or a missing selection becomes -1.
            selected = kept >= 0 && kept < count ? kept : -1;
        }
        changes.push_back(ui::ControlUpdate::set_items(
            list.control, std::vector<std::string>(items.begin(), items.end())));
        changes.push_back(ui::ControlUpdate::select(list.control, selected));
    }
    sink.update_all(std::move(changes));
}

}  // namespace app

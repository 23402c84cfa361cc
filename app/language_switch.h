#pragma once

#include "device/page_state.h"
#include "ui/form_view.h"
#include "ui/ui_sink.h"

namespace app {

// Writes one language into the main window from the caption and list tables: every caption,
// the open/close port button by the port's state, then every list refilled and selected by
// its rule (a setting in force keeps its index, a command list shows its first item). A list
// of a register page shows the value the page state holds for it: the item of that value when
// the new list has one, no selection otherwise. Edit fields, value labels and the port's
// settings are not touched.
void write_language(bool english, bool port_open, const ui::FormView& form, const PageState& state,
                    ui::UiSink& sink);

}  // namespace app

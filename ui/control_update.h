#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ui {

// One change to one control of a form, named by the control's form name (objectName).
// The core never holds a widget: it emits these and one applier carries them out
// on the UI thread, in the order made.
struct ControlUpdate {
    enum class Kind {
        Text,     // caption or text: labels, edits, buttons, group boxes, tab pages, menu items,
                  // window
        Index,    // selected item of a list (combo box, radio group, page control); -1 = none
        Checked,  // check box state (value 0/1)
        Enabled,  // enabled state (value 0/1)
        Items,    // replace the items of a list control; selection becomes -1
        Visible,  // show (1) or hide (0) a window
        Marked,   // a field framed (1) as differing from the board, or plain again (0)
    };

    Kind kind = Kind::Text;
    std::string control;
    std::string text;
    int value = 0;
    std::vector<std::string> items;

    static ControlUpdate set_text(std::string control, std::string text) {
        return {Kind::Text, std::move(control), std::move(text), 0, {}};
    }
    static ControlUpdate select(std::string control, int index) {
        return {Kind::Index, std::move(control), {}, index, {}};
    }
    static ControlUpdate check(std::string control, bool on) {
        return {Kind::Checked, std::move(control), {}, on ? 1 : 0, {}};
    }
    static ControlUpdate enable(std::string control, bool on) {
        return {Kind::Enabled, std::move(control), {}, on ? 1 : 0, {}};
    }
    static ControlUpdate set_items(std::string control, std::vector<std::string> items) {
        return {Kind::Items, std::move(control), {}, -1, std::move(items)};
    }
    static ControlUpdate show(std::string control, bool visible) {
        return {Kind::Visible, std::move(control), {}, visible ? 1 : 0, {}};
    }
    static ControlUpdate mark(std::string control, bool on) {
        return {Kind::Marked, std::move(control), {}, on ? 1 : 0, {}};
    }
};

}  // namespace ui

#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "ui/control_update.h"

class QGroupBox;
class QObject;

namespace app {

// The one generic applier of control updates, by widget type. UI thread only.
//   Text:    label, line edit, memo (plain text edit; lines separated by "\n"), button, check
//            box, group box title, combo box text, tab page (its tab text), menu (title),
//            action, window (title)
//   Index:   combo box, radio group (-1 = none), tab widget (current page), progress bar
//            (its value, held within its range)
//   Checked: check box and other checkable buttons, checkable actions
//   Enabled: any widget or action
//   Items:   combo box and radio group; the selection becomes -1
//   Visible: any widget; a window shown is also raised and activated
// Returns false when the control's type does not take that kind of update.
bool apply_update(QObject& control, const ui::ControlUpdate& change);

// The dynamic property that is true on a line edit while apply_update sets its text: a
// textChanged then comes from the program, any other from the operator (typing, pasting, or
// an assistive technology setting the value).
inline constexpr const char* kProgramText = "programText";
// The property that a field marked as differing from the board carries (true).
inline constexpr const char* kDiffersFromBoard = "differsFromBoard";

// What FormView reads back.
[[nodiscard]] QString control_text(const QObject& control);
[[nodiscard]] int control_index(const QObject& control);
[[nodiscard]] bool control_checked(const QObject& control);

// A radio group is a QGroupBox named RadioGroupN whose radio buttons are its items.
[[nodiscard]] bool is_radio_group(const QObject& control);
void set_radio_items(QGroupBox& group, const QStringList& items);

[[nodiscard]] inline QString qt_text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace app

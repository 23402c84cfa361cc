/*
 * Carries ui::ControlUpdate changes to Qt controls and reads their text, index and checked state
 * back. apply_update() picks a helper by the kind of change, and the helper finds the control's
 * class through a chain of qobject_casts; a class that does not take the change gives false. A
 * group box whose object name starts with "RadioGroup" is treated as one control with an index,
 * its radio buttons being the items. Renaming such a box therefore changes how it behaves.
 */
#include "app/qt/control_applier.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app {
namespace {

using Kind = ui::ControlUpdate::Kind;

// Direct children in the order they were added, which makes a button's place in this list its item
// index. Buttons inside a nested box are not counted.
QList<QRadioButton*> radio_buttons(const QObject& group) {
    return group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

// A page of a QTabWidget sits in the tab widget's internal stack.
QTabWidget* owning_tab_widget(const QWidget& page) {
    // A null parent passes through both casts as null, so a widget without a parent simply has no
    // tab widget.
    auto* stack = qobject_cast<QStackedWidget*>(page.parentWidget());
    auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs != nullptr && tabs->indexOf(&page) >= 0 ? tabs : nullptr;
}

// An index that matches no button, -1 included, leaves the group with nothing checked. Going from
// 2 to 0 checks button 0 first and unchecks button 2 two turns later, so a toggled handler that
// runs in between can find both checked.
void select_radio(QObject& group, int index) {
    const auto buttons = radio_buttons(group);
    for (int i = 0; i < buttons.size(); ++i) {
        // Auto-exclusive buttons refuse to be unchecked one by one, so -1 needs this.
        buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(i == index);
        buttons[i]->setAutoExclusive(true);
    }
}

// The order of the casts matters: menus, labels, edits, buttons and the rest are QWidgets too, so
// the general QWidget branch has to come last or it would take them all.
bool apply_text(QObject& control, const QString& text) {
    if (auto* menu = qobject_cast<QMenu*>(&control)) {
        menu->setTitle(text);
    } else if (auto* action = qobject_cast<QAction*>(&control)) {
        action->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        // The same text again (the once-a-second request in Edit1) would only repaint.
        if (edit->text() != text) {
            // Marked while the program writes it, so that its textChanged is not taken for
            // the operator's edit.
            edit->setProperty(kProgramText, true);
            edit->setText(text);
            // setText() emits textChanged before it returns, so a directly connected handler sees
            // the mark; a queued one would run after it is cleared.
            edit->setProperty(kProgramText, false);
            // A long frame reads from its start: the address and function come first.
            if (edit->isReadOnly())
                edit->setCursorPosition(0);
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(&control)) {
        // The lines of a memo, separated by "\n".
        memo->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        // On a combo box that is not editable this selects the item with that text, and changes
        // nothing when there is none.
        combo->setCurrentText(text);
    } else if (auto* widget = qobject_cast<QWidget*>(&control)) {
        // A plain widget has no text of its own: a tab page passes it to its tab, a window to its
        // title bar, and anything else is refused.
        if (auto* tabs = owning_tab_widget(*widget)) {
            tabs->setTabText(tabs->indexOf(widget), text);
        } else if (widget->isWindow()) {
            widget->setWindowTitle(text);
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

// Out-of-range values are handled by class: a combo box or radio group loses its selection, a tab
// widget stays on its page, and a progress bar is clamped, so 120 on a bar from 0 to 100 shows
// 100. All of these still return true.
bool apply_index(QObject& control, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(&control)) {
        if (index >= 0 && index < tabs->count())
            tabs->setCurrentIndex(index);
    } else if (is_radio_group(control)) {
        select_radio(control, index);
    } else if (auto* bar = qobject_cast<QProgressBar*>(&control)) {
        bar->setValue(std::clamp(index, bar->minimum(), bar->maximum()));
    } else {
        return false;
    }
    return true;
}

bool apply_items(QObject& control, const std::vector<std::string>& items) {
    QStringList list;
    for (const auto& item : items)
        list << qt_text(item);
    if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        combo->clear();
        combo->addItems(list);
        // Adding items to an empty combo box selects the first one by itself. Undone here, so that
        // after new items nothing is selected until an index or a text is applied, as with a radio
        // group's new buttons.
        combo->setCurrentIndex(-1);
    } else if (is_radio_group(control)) {
        // is_radio_group() has already established that this is a QGroupBox, so the cast cannot
        // give null.
        set_radio_items(*qobject_cast<QGroupBox*>(&control), list);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool is_radio_group(const QObject& control) {
    return qobject_cast<const QGroupBox*>(&control) != nullptr &&
           control.objectName().startsWith(QLatin1String("RadioGroup"));
}

void set_radio_items(QGroupBox& group, const QStringList& items) {
    // A layout already on the box is kept and reused; a second one could not be installed over it.
    auto* layout = group.layout();
    if (layout == nullptr)
        layout = new QVBoxLayout(&group);
    for (auto* button : radio_buttons(group)) {
        layout->removeWidget(button);
        // The button may be the sender of the signal that led here: delete it later.
        button->hide();
        // Takes the button out of radio_buttons() at once, while the deletion waits for the event
        // loop. If it stayed a child, replacing three items by two would leave the old buttons at
        // 0 to 2 and the new ones at 3 and 4, and an index applied next would hit the wrong
        // button.
        button->setParent(nullptr);
        button->deleteLater();
    }
    for (const auto& item : items) {
        auto* button = new QRadioButton(item, &group);
        // Polished now, the group's owner sees a whole QRadioButton (ChildPolished) and can
        // connect to it before anything checks it.
        button->ensurePolished();
        layout->addWidget(button);
    }
}

namespace {

// A field whose value differs from the board's gets a coloured frame; the property lets tests
// and style sheets see the mark.
void mark_widget(QWidget& widget, bool on) {
    // A widget never marked has no such property, which reads as false, so clearing it does
    // nothing. The return also spares setting the same style sheet again.
    if (widget.property(kDiffersFromBoard).toBool() == on)
        return;
    widget.setProperty(kDiffersFromBoard, on);
    // Replaces the widget's whole style sheet, and unmarking empties it, so a field that can be
    // marked must not carry a style sheet of its own.
    widget.setStyleSheet(on ? QStringLiteral("border: 2px solid #e07000;") : QString());
}

}  // namespace

// True means that the control's class takes this kind of change, not that anything changed: a tab
// index out of range also gives true. For the on/off kinds any value but 0 means on. A kind
// without a case ends at the last return and is refused.
bool apply_update(QObject& control, const ui::ControlUpdate& change) {
    switch (change.kind) {
        case Kind::Text:
            return apply_text(control, qt_text(change.text));
        case Kind::Index:
            return apply_index(control, change.value);
        case Kind::Items:
            return apply_items(control, change.items);
        case Kind::Checked:
            if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
                button->setChecked(change.value != 0);
                return true;
            }
            // A QAction is not a QWidget, so menu entries need their own cast here and in the
            // cases for Enabled and Visible.
            if (auto* action = qobject_cast<QAction*>(&control)) {
                action->setChecked(change.value != 0);
                return true;
            }
            return false;
        case Kind::Enabled:
            if (auto* widget = qobject_cast<QWidget*>(&control)) {
                widget->setEnabled(change.value != 0);
                return true;
            }
            if (auto* action = qobject_cast<QAction*>(&control)) {
                action->setEnabled(change.value != 0);
                return true;
            }
            return false;
        case Kind::Visible:
            if (auto* widget = qobject_cast<QWidget*>(&control)) {
                widget->setVisible(change.value != 0);
                // Showing a window that is already open brings it to the front.
                if (change.value != 0 && widget->isWindow()) {
                    widget->raise();
                    widget->activateWindow();
                }
                return true;
            }
            if (auto* action = qobject_cast<QAction*>(&control)) {
                action->setVisible(change.value != 0);
                return true;
            }
            return false;
        case Kind::Marked:
            if (auto* widget = qobject_cast<QWidget*>(&control)) {
                mark_widget(*widget, change.value != 0);
                return true;
            }
            return false;
    }
    return false;
}

// Mirrors the chain in apply_text(), in the same order, so that a text is read from the place
// where it was written; a class added to one belongs in the other. An empty result can mean an
// empty text or a control without one.
QString control_text(const QObject& control) {
    if (auto* menu = qobject_cast<const QMenu*>(&control))
        return menu->title();
    if (auto* action = qobject_cast<const QAction*>(&control))
        return action->text();
    if (auto* label = qobject_cast<const QLabel*>(&control))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(&control))
        return edit->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(&control))
        return memo->toPlainText();
    if (auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(&control))
        return group->title();
    if (auto* combo = qobject_cast<const QComboBox*>(&control))
        return combo->currentText();
    if (auto* widget = qobject_cast<const QWidget*>(&control)) {
        if (auto* tabs = owning_tab_widget(*widget))
            return tabs->tabText(tabs->indexOf(widget));
        if (widget->isWindow())
            return widget->windowTitle();
    }
    return {};
}

// The reading side of apply_index(). -1 stands both for nothing selected and for a control without
// an index, and for a progress bar the result is its value, not a position.
int control_index(const QObject& control) {
    if (auto* combo = qobject_cast<const QComboBox*>(&control))
        return combo->currentIndex();
    if (auto* tabs = qobject_cast<const QTabWidget*>(&control))
        return tabs->currentIndex();
    if (auto* bar = qobject_cast<const QProgressBar*>(&control))
        return bar->value();
    if (is_radio_group(control)) {
        const auto buttons = radio_buttons(control);
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked())
                return i;
        }
    }
    return -1;
}

// False also for a control that cannot be checked at all, so it does not tell the two apart.
bool control_checked(const QObject& control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->isChecked();
    if (auto* action = qobject_cast<const QAction*>(&control))
        return action->isChecked();
    return false;
}

}  // namespace app

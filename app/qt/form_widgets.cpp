/*
 * Makes the form's child widgets. Each builder constructs one under the given parent, which then
 * owns it, and passes it through place for its name and position. Items, checked states and
 * selections are set before the pointer is returned, so these first changes reach no handler that
 * a caller connects later.
 */
#include "app/qt/form_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/qt/control_applier.h"

namespace app {
namespace {

// Returns the widget's own type, so a builder can go on setting it up without a cast. The position
// is relative to the parent.
template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect at) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(at);
    return widget;
}

}  // namespace

QLabel* add_label(QWidget& parent, const char* name, const char* text, QRect at) {
    return place(new QLabel(QString::fromUtf8(text), &parent), name, at);
}

QLabel* add_caption(QWidget& parent, const char* name, const char* text, QRect at) {
    auto* label = add_label(parent, name, text, at);
    label->setWordWrap(true);
    return label;
}

QLineEdit* add_edit(QWidget& parent, const char* name, const char* text, QRect at) {
    return place(new QLineEdit(QString::fromUtf8(text), &parent), name, at);
}

QPushButton* add_button(QWidget& parent, const char* name, const char* text, QRect at) {
    return place(new QPushButton(QString::fromUtf8(text), &parent), name, at);
}

QCheckBox* add_check_box(QWidget& parent, const char* name, const char* text, bool checked,
                         QRect at) {
    auto* box = place(new QCheckBox(QString::fromUtf8(text), &parent), name, at);
    box->setChecked(checked);
    return box;
}

QComboBox* add_combo(QWidget& parent, const char* name, const QStringList& items, int index,
                     QRect at) {
    auto* combo = place(new QComboBox(&parent), name, at);
    combo->addItems(items);
    // Must follow addItems: an empty list has nothing to select. With items present, 0 picks the
    // first and -1 clears the selection.
    combo->setCurrentIndex(index);
    return combo;
}

QGroupBox* add_group(QWidget& parent, const char* name, const char* title, QRect at) {
    return place(new QGroupBox(QString::fromUtf8(title), &parent), name, at);
}

QGroupBox* add_radio_group(QWidget& parent, const char* name, const char* title,
                           const QStringList& items, int index, QRect at) {
    auto* group = add_group(parent, name, title, at);
    // Must come first: a new group box has neither the layout nor the buttons used below.
    set_radio_items(*group, items);
    // Narrow side margins leave the items the room of the longer English texts.
    group->layout()->setContentsMargins(6, 4, 2, 4);
    // Buttons come in the order they were added to the group. With three items, index 1 checks the
    // second, while -1 or 3 checks nothing here.
    const auto buttons = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    if (index >= 0 && index < buttons.size())
        buttons[index]->setChecked(true);
    return group;
}

}  // namespace app

#pragma once

#include <QRect>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace app {

// Builders for the form's controls at fixed positions. Each control gets its form name as
// objectName; texts are UTF-8. The parent owns what is made.
QLabel* add_label(QWidget& parent, const char* name, const char* text, QRect at);
// A caption that may take two lines where its text is too wide for one (word wrap).
QLabel* add_caption(QWidget& parent, const char* name, const char* text, QRect at);
QLineEdit* add_edit(QWidget& parent, const char* name, const char* text, QRect at);
QPushButton* add_button(QWidget& parent, const char* name, const char* text, QRect at);
QCheckBox* add_check_box(QWidget& parent, const char* name, const char* text, bool checked,
                         QRect at);
QComboBox* add_combo(QWidget& parent, const char* name, const QStringList& items, int index,
                     QRect at);
QGroupBox* add_group(QWidget& parent, const char* name, const char* title, QRect at);
// A radio group: a group box named RadioGroupN whose radio buttons are its items.
QGroupBox* add_radio_group(QWidget& parent, const char* name, const char* title,
                           const QStringList& items, int index, QRect at);

}  // namespace app

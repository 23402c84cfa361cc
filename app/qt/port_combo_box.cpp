#include "app/qt/port_combo_box.h"

#include <QLineEdit>

namespace app {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    // The port's name leads an entry: a selection, by the operator or at start, shows it rather
    // than the end of the device name.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QLineEdit* edit = lineEdit())
            edit->setCursorPosition(0);
    });
}

void PortComboBox::showPopup() {
    Q_EMIT aboutToShowPopup();
    QComboBox::showPopup();
}

}  // namespace app

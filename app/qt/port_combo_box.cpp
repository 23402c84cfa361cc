#include "app/qt/port_combo_box.h"

namespace app {

void PortComboBox::showPopup() {
    Q_EMIT aboutToShowPopup();
    QComboBox::showPopup();
}

}  // namespace app

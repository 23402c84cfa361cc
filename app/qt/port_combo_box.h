#pragma once

#include <QComboBox>

namespace app {

// The port list: tells when its list is about to open, so it can be filled afresh each time.
class PortComboBox final : public QComboBox {
    Q_OBJECT

  public:
    explicit PortComboBox(QWidget* parent);

    void showPopup() override;

  Q_SIGNALS:
    void aboutToShowPopup();
};

}  // namespace app

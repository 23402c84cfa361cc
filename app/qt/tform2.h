#pragma once

#include <QDialog>

class QLabel;

// The About window: version line, support lines, two link lines and the rights notice, in
// six labels. Hidden until the menu item "关于" shows it; the core writes its lines each
// time it becomes visible (shown()), and a click on a link line asks the core to open it.
class TForm2 final : public QDialog {
    Q_OBJECT

  public:
    explicit TForm2(QWidget* owner);

  Q_SIGNALS:
    void shown();
    void label5Clicked();
    void label6Clicked();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* label5_ = nullptr;
    QLabel* label6_ = nullptr;
};

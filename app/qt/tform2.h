#pragma once

#include <QDialog>

// The About window: version line, support lines and two link lines. Hidden until the menu
// item "关于" shows it; its lines are written when it is shown.
class TForm2 final : public QDialog {
    Q_OBJECT

  public:
    explicit TForm2(QWidget* owner);
};

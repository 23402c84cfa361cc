#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The progress window of a run of block requests (the comparison with the board, the write
// of every page): the step under way and a bar. Application modal while shown, so that no
// field changes under the run, but shown without a local event loop: the window goes on.
// Shown, filled and closed by the run through the UI bridge; it has no handlers.
class ProgressForm final : public QDialog {
    Q_OBJECT

  public:
    explicit ProgressForm(QWidget* owner);

  private:
    QLabel* step_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

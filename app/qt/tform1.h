#pragma once

#include <QDialog>

class QProgressBar;

// The progress window of a program download: frameless, hidden until a download starts.
// Shown, moved and closed by the download through the UI bridge; it has no handlers.
class TForm1 final : public QDialog {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* owner);

    [[nodiscard]] QProgressBar& progress_bar() { return *progress_; }

  private:
    QProgressBar* progress_ = nullptr;
};

#pragma once

#include <QDialog>
#include <QPoint>

class QProgressBar;

// The progress window of a program download: frameless, modeless, hidden until a download
// starts. Shown and closed by the download through the UI bridge. Escape (or a close) asks
// the download to stop (stop_requested): the window stays up until the download has ended.
class TForm1 final : public QDialog {
    Q_OBJECT

  public:
    // Where the window appears, from the owner's top left corner (its frame's).
    static constexpr QPoint kOffset{150, 300};

    explicit TForm1(QWidget* owner);

    [[nodiscard]] QProgressBar& progress_bar() { return *progress_; }

    // Each show places the window at kOffset from its owner, wherever the owner is now.
    void setVisible(bool visible) override;
    void reject() override;

  Q_SIGNALS:
    void stop_requested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QProgressBar* progress_ = nullptr;
};

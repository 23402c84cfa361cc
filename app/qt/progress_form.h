#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a run of block requests (the comparison with the board, the write
// of every page): the step under way, a bar and a Stop button. Application modal while shown,
// so that no field changes under the run, but shown without a local event loop: the window
// goes on. Shown, filled and closed by the run through the UI bridge. Its Stop button, Escape
// and the window's close ask the run to stop (stop_requested); the window stays up until the
// run has ended, never hidden while it still runs.
class ProgressForm final : public QDialog {
    Q_OBJECT

  public:
    explicit ProgressForm(QWidget* owner);

    void reject() override;

  Q_SIGNALS:
    void stop_requested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* step_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
};

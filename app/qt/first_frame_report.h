#pragma once

#include <QObject>

class QWidget;

namespace app {

// With SERVOCFG_REPORT_FIRST_FRAME set in the environment, writes one line "first frame" to
// stderr once the window has painted and flushed its first frame: what a start-up benchmark
// waits for from outside. Without it, it watches nothing.
class FirstFrameReport final : public QObject {
  public:
    explicit FirstFrameReport(QWidget& window);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_ = nullptr;
};

}  // namespace app

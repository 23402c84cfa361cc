#include "app/qt/first_frame_report.h"

#include <unistd.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace app {

FirstFrameReport::FirstFrameReport(QWidget& window) {
    if (std::getenv("SERVOCFG_REPORT_FIRST_FRAME") == nullptr)
        return;
    window_ = &window;
    window.installEventFilter(this);
}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Paint) {
        window_->removeEventFilter(this);
        // The frame is flushed to the screen in the same pass as its paint events: report it
        // when the event loop takes over again.
        QTimer::singleShot(0, this, [] {
            static const char kLine[] = "first frame\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
        });
    }
    return false;
}

}  // namespace app

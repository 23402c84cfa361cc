#include "app/qt/close_on_signal.h"

#include <QWidget>

namespace app {

// A window program on Windows has no signals to turn: it is ended through its window (the
// close button, WM_CLOSE from taskkill, the end of the session), which Qt closes as it closes
// any window, so the settings are saved as on Linux.
CloseOnSignal::CloseOnSignal(QWidget&) {}

CloseOnSignal::~CloseOnSignal() = default;

}  // namespace app

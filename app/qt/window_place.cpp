/*
 * Applies a window's stored geometry once and writes it back on request, with restored_ linking
 * the two steps.
 */
#include "app/qt/window_place.h"

#include <QLoggingCategory>
#include <QWidget>
#include <stdexcept>

#include "app/window_geometry.h"

namespace app {
namespace {
Q_LOGGING_CATEGORY(lcWindows, "servocfg.windows")
}  // namespace

void WindowPlace::restore(QWidget& window) {
    if (restored_)
        return;
    // Set before the file is read, so a window with no stored place still counts as shown and keep
    // will write its first one.
    restored_ = true;
    if (const auto g = read_window_geometry(settings_file_, key_))
        window.setGeometry(g->x, g->y, g->width, g->height);
}

void WindowPlace::keep(const QWidget& window) const {
    if (!restored_)
        return;
    const QRect g = window.geometry();
    try {
        write_window_geometry(settings_file_, key_, {g.x(), g.y(), g.width(), g.height()});
    } catch (const std::exception& error) {
        qCWarning(lcWindows) << error.what();
    }
}

}  // namespace app

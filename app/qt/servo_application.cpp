/*
 * Wraps Qt's event delivery so that an exception thrown by a handler is caught in notify, logged,
 * and handed to the dialogs if any are set. notify calls report_current_exception inside its catch
 * block, because that method rethrows the exception in flight to learn its type.
 */
#include "app/qt/servo_application.h"

#include <QLoggingCategory>
#include <exception>

#include "servocfg_version.h"
#include "ui/dialogs.h"
#include "ui/message_box.h"

Q_LOGGING_CATEGORY(lcApp, "servocfg.app")

namespace app {

ServoApplication::ServoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("servocfg"));
    setApplicationVersion(QStringLiteral(SERVOCFG_VERSION));
}

bool ServoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_current_exception();
        return false;
    }
}

void ServoApplication::report_current_exception() {
    // An exception of no known kind is reported with an empty message.
    std::string message;
    try {
        // With no exception in flight a bare throw ends in std::terminate, so this may only run
        // inside a catch block.
        throw;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
    }
    qCCritical(lcApp) << "exception:" << QString::fromStdString(message);
    if (dialogs_ != nullptr)
        dialogs_->message(ui::error_report(message));
}

}  // namespace app

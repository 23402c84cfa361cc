/*
 * Shows the finished report text in a modal box and returns once it is dismissed.
 */
#include "rtu_demo/qt_error_report.h"

#include <QMessageBox>
#include <QString>

namespace rtu_demo {

// parent_ turns null if the widget is destroyed, and the box then opens without a parent.
void QtErrorReport::show(const std::string& text) {
    QMessageBox::critical(parent_.data(), QString::fromUtf8(kApplicationTitle),
                          QString::fromStdString(text));
}

}  // namespace rtu_demo

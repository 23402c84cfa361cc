#include "app/qt/qt_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include "app/qt/control_applier.h"

namespace app {

std::unique_ptr<QMessageBox> make_message_box(const ui::MessageBox& box) {
    auto dialog = std::make_unique<QMessageBox>();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setStandardButtons(QMessageBox::Ok);
    dialog->setText(qt_text(box.text));
    const QString application_title = QGuiApplication::applicationDisplayName();
    switch (box.kind) {
        case ui::BoxKind::Warning:
            dialog->setIcon(QMessageBox::Warning);
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
            break;
        case ui::BoxKind::Confirmation:
            dialog->setIcon(QMessageBox::Information);
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
            break;
        case ui::BoxKind::ErrorReport:
            dialog->setIcon(QMessageBox::Critical);
            break;
        case ui::BoxKind::Plain:
            dialog->setIcon(QMessageBox::NoIcon);
            break;
    }
    dialog->setWindowTitle(box.title.empty() ? application_title : qt_text(box.title));
    return dialog;
}

void QtDialogs::message(const ui::MessageBox& box) {
    make_message_box(box)->exec();
}

std::optional<std::string> QtDialogs::open_file(const std::string& title,
                                                const std::string& filter) {
    const QString path =
        QFileDialog::getOpenFileName(nullptr, qt_text(title), QString(), qt_text(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::save_file(const std::string& title,
                                                const std::string& filter) {
    const QString path =
        QFileDialog::getSaveFileName(nullptr, qt_text(title), QString(), qt_text(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

}  // namespace app

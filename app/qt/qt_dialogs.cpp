/*
 * Turns the core's box and file requests into Qt dialogs and waits for the answer in a nested
 * event loop. The message functions share one builder for text, icon and flags, and a question
 * only changes the buttons afterwards. The file functions share one helper, which translates the
 * form's '|'-separated filter text into Qt's name filters and a default suffix. A cancelled file
 * dialog comes back as nullopt.
 */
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
    // The kind sets the icon and whether the box stays on top. The flag is set before the box is
    // shown because changing window flags hides a visible widget.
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
    // Comes after the switch so that it overrides the icon chosen by kind; the stay-on-top flag
    // remains.
    if (!box.icon)
        dialog->setIcon(QMessageBox::NoIcon);
    dialog->setWindowTitle(box.title.empty() ? application_title : qt_text(box.title));
    return dialog;
}

QString qt_name_filters(const std::string& filter) {
    const QStringList parts = qt_text(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Testing i + 1 leaves out a last description that has no patterns after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // The form separates patterns with ';', Qt with blanks inside the parentheses.
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << pattern.trimmed();
        const QString shown = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
        // Qt filters by the last parentheses of the name; a description that already ends
        // in the same patterns is shown as it is.
        filters << (description.endsWith(shown) ? description
                                                : QStringLiteral("%1 %2").arg(description, shown));
    }
    return filters.join(QStringLiteral(";;"));
}

// Only the first pattern of the first pair counts: "Data|*.csv;*.txt" gives "csv". "*.*" gives
// nothing, as the part after "*." is itself a wildcard.
QString default_suffix(const std::string& filter) {
    const QStringList parts = qt_text(filter).split(QLatin1Char('|'));
    if (parts.size() < 2)
        return {};
    const QString first = parts[1].split(QLatin1Char(';')).value(0).trimmed();
    // A pattern such as "data*.csv" names no plain extension and yields no suffix.
    if (!first.startsWith(QStringLiteral("*.")))
        return {};
    const QString suffix = first.mid(2);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString()
                                                                                  : suffix;
}

namespace {

std::optional<std::string> ask_for_file(QFileDialog::AcceptMode mode, const std::string& title,
                                        const std::string& filter,
                                        const std::string& proposed = {}) {
    // The static helpers cannot set a default suffix, so the dialog is built here.
    QFileDialog dialog(nullptr, qt_text(title), QString(), qt_name_filters(filter));
    dialog.setAcceptMode(mode);
    // Opening accepts only a file that exists; saving must also accept a name not there yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // Qt appends this suffix to a typed name that has none, so "log" becomes "log.ini" under an
    // "*.ini" filter.
    dialog.setDefaultSuffix(default_suffix(filter));
    if (!proposed.empty())
        dialog.selectFile(qt_text(proposed));
    // exec() returns only when the dialog is closed, while other events are still being handled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    // toStdString() encodes the path as UTF-8, whatever the system's locale.
    return path.toStdString();
}

}  // namespace

bool QtDialogs::ask(const ui::MessageBox& box) {
    auto dialog = make_message_box(box);
    // Replaces the lone OK button set by make_message_box().
    dialog->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    // Escape and closing the box count as Cancel, so only a press of OK gives true.
    return dialog->exec() == QMessageBox::Ok;
}

void QtDialogs::message(const ui::MessageBox& box) {
    // The temporary that owns the box lives until the end of this statement, thus until exec() has
    // returned.
    make_message_box(box)->exec();
}

std::optional<std::string> QtDialogs::open_file(const std::string& title,
                                                const std::string& filter) {
    return ask_for_file(QFileDialog::AcceptOpen, title, filter);
}

std::optional<std::string> QtDialogs::save_file(const std::string& title,
                                                const std::string& filter) {
    return ask_for_file(QFileDialog::AcceptSave, title, filter);
}

std::optional<std::string> QtDialogs::save_file_as(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& proposed) {
    return ask_for_file(QFileDialog::AcceptSave, title, filter, proposed);
}

}  // namespace app

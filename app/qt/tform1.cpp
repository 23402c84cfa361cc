/*
 * Builds a fixed-size progress window that never closes itself: while it is visible, Escape and a
 * close only emit stop_requested.
 */
#include "app/qt/tform1.h"

#include <QCloseEvent>
#include <QProgressBar>

TForm1::TForm1(QWidget* owner) : QDialog(owner, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8("下载进度"));
    setFixedSize(363, 59);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setGeometry(19, 16, 329, 17);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
}

void TForm1::setVisible(bool visible) {
    // Moved before the base class shows it, so it does not appear at its old place first. An
    // owner's frame at (100, 50) gives (250, 350).
    if (visible && parentWidget() != nullptr)
        move(parentWidget()->frameGeometry().topLeft() + kOffset);
    QDialog::setVisible(visible);
}

void TForm1::reject() {
    Q_EMIT stop_requested();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that arrives once the window is hidden takes the normal path.
    if (!isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    Q_EMIT stop_requested();
}

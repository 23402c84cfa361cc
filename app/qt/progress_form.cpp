/*
 * Builds the modal step-and-bar window and turns every way of dismissing it into the same
 * stop_requested signal, leaving it to the receiver to take the window down.
 */
#include "app/qt/progress_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressForm::ProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("Label200"));
    step_->setMinimumWidth(329);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar2"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(QString::fromUtf8("停止"), this);
    stop_->setObjectName(QStringLiteral("stop_run"));
    // A push button in a QDialog is auto-default otherwise, and Enter would then press it and stop
    // the run.
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, &ProgressForm::stop_requested);
    layout->addWidget(step_);
    layout->addWidget(progress_);
    layout->addWidget(stop_, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ProgressForm::reject() {
    // Escape: the run decides when the window goes, once it has stopped.
    Q_EMIT stop_requested();
}

void ProgressForm::closeEvent(QCloseEvent* event) {
    // Once hidden there is nothing left to hold open, so the base class handles the close.
    if (!isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event is what keeps the window on screen.
    event->ignore();
    Q_EMIT stop_requested();
}

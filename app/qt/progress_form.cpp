#include "app/qt/progress_form.h"

#include <QLabel>
#include <QProgressBar>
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
    layout->addWidget(step_);
    layout->addWidget(progress_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

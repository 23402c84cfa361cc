/*
 * Shows the page values beside the board's in a five-column table with a summary line below. rows_
 * is the state between the steps: refresh() takes it anew from the core, and fill_table() draws
 * table and summary from it. Toggling the check box therefore filters the rows already held,
 * without asking the core again.
 */
#include "app/qt/compare_window.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/tmainform.h"

namespace app {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QString qt(const ui::Text& text, bool english) {
    return QString::fromUtf8(text.pick(english));
}

}  // namespace

CompareWindow::CompareWindow(Tmainform& core, QWidget* owner)
    : QDialog(owner, Qt::Window), core_(core) {
    setObjectName(QStringLiteral("FormCompare"));
    auto* layout = new QVBoxLayout(this);
    only_differing_ = new QCheckBox(this);
    only_differing_->setObjectName(QStringLiteral("CheckBox40"));
    // Checked before toggled is connected below: fill_table() uses the table and the summary
    // label, which do not exist yet.
    only_differing_->setChecked(true);
    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("CompareTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Label201"));
    layout->addWidget(only_differing_);
    layout->addWidget(table_);
    layout->addWidget(summary_);
    resize(720, 480);
    connect(only_differing_, &QCheckBox::toggled, this, [this] { fill_table(); });
    apply_language();
}

void CompareWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimizing, and
    // keeps the rows as they were.
    if (!event->spontaneous())
        refresh();
}

void CompareWindow::apply_language() {
    const bool english = core_.english();
    setWindowTitle(qt(backup::kCompareWindowTitle, english));
    only_differing_->setText(qt(backup::kCompareOnlyDiffering, english));
    table_->setHorizontalHeaderLabels(
        {qt(backup::kCompareKeyColumn, english), qt(backup::kCompareCaptionColumn, english),
         qt(backup::kComparePageColumn, english), qt(backup::kCompareBoardColumn, english),
         qt(backup::kCompareDiffersColumn, english)});
    // The rows hold finished strings, so they are fetched again, not translated in place. A hidden
    // window can wait, as its next show refreshes it; this also keeps the constructor's call from
    // reading rows.
    if (isVisible())
        refresh();
}

void CompareWindow::refresh() {
    rows_ = core_.comparison_rows();
    fill_table();
}

void CompareWindow::fill_table() {
    const bool english = core_.english();
    const bool only = only_differing_->isChecked();
    // Deletes the old items too, and makes table rows count from 0 again. With the second of three
    // rows filtered out, the third lands in table row 1, so a table row is no index into rows_.
    table_->setRowCount(0);
    for (const auto& row : rows_) {
        if (only && !row.differs)
            continue;
        const int r = table_->rowCount();
        table_->insertRow(r);
        QString keys;
        for (const auto key : row.keys) {
            if (!keys.isEmpty())
                keys += QStringLiteral(", ");
            // The length is passed along, so a key needs no terminating zero.
            keys += QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        }
        // Same order as the header labels in apply_language(); a new column needs both, the loop's
        // limit and the column count in the constructor.
        const QString cells[] = {
            keys, qt(row.caption), qt(row.page_text), qt(row.board_text),
            row.differs ? qt(backup::kCompareDiffersMark, english) : QString()};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (row.differs)
                item->setForeground(QColor(0xB0, 0x40, 0x00));
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();
    // Counts from all of rows_, including those the filter leaves out of the table.
    summary_->setText(qt(backup::comparison_summary(rows_, english)));
}

}  // namespace app

/*
 * Runs the dialog that searches a serial line for boards and hands a chosen one to the main form.
 * start_or_stop builds a ScanPlan from the fields and gives the core this dialog as listener. The
 * listener methods queue their work to the dialog's own thread, so the widgets and the search
 * state are touched there alone. A search counts as over when scan_ended is delivered, not when a
 * stop is requested; a board picked before that waits in pending_pick_. Rows refer to boards_ by
 * index, so the list and the vector have to change together.
 */
#include "app/qt/board_finder_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/qt/control_applier.h"
#include "app/scan_texts.h"
#include "ui/language_tables.h"

namespace app {
namespace {

namespace t = scan_texts;

QString pick(const ui::Text& text, bool english) {
    return QString::fromUtf8(text.pick(english));
}

// The item of a window's list at an index, as the list shows it in the language.
QString list_item(const char* list, int index, bool english) {
    const ui::ItemList* items = ui::find_list(list);
    // An unknown list still shows the bare index, while an index outside a known list, such as -1,
    // gives an empty text.
    if (items == nullptr)
        return QString::number(index);
    const auto texts = items->pick(english);
    if (index < 0 || static_cast<std::size_t>(index) >= texts.size())
        return QString();
    return QString::fromUtf8(texts[static_cast<std::size_t>(index)]);
}

// The translated text is itself the printf format, so both languages must take the same arguments
// in the same order and types, a std::size_t count included. snprintf keeps within the buffer: a
// result longer than 255 bytes is cut.
QString formatted(const ui::Text& text, bool english, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, text.pick(english), values...);
    return QString::fromUtf8(buffer);
}

}  // namespace

BoardFinderWindow::BoardFinderWindow(Tmainform& core, const std::atomic<std::uint8_t>& english_ui,
                                     QWidget* parent)
    : QDialog(parent), core_(core), english_(english_ui) {
    setObjectName(QStringLiteral("FormFind"));
    setModal(false);

    from_label_ = new QLabel(this);
    from_ = new QSpinBox(this);
    from_->setObjectName(QStringLiteral("SpinFrom"));
    from_->setRange(ScanPlan::kFirstAddress, ScanPlan::kLastAddress);
    from_->setValue(ScanPlan::kFirstAddress);
    from_label_->setBuddy(from_);
    to_label_ = new QLabel(this);
    to_ = new QSpinBox(this);
    to_->setObjectName(QStringLiteral("SpinTo"));
    to_->setRange(ScanPlan::kFirstAddress, ScanPlan::kLastAddress);
    to_->setValue(ScanPlan::kLastAddress);
    to_label_->setBuddy(to_);
    every_line_ = new QCheckBox(this);
    every_line_->setObjectName(QStringLiteral("CheckEveryLine"));
    stop_at_first_ = new QCheckBox(this);
    stop_at_first_->setObjectName(QStringLiteral("CheckStopAtFirst"));
    scan_ = new QPushButton(this);
    scan_->setObjectName(QStringLiteral("ButtonScan"));
    scan_->setDefault(true);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ScanProgress"));
    // QProgressBar shows a busy animation for a range of 0 to 0, so the idle bar runs from 0 to 1
    // and stays empty.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("ScanStatus"));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("FoundList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must match the header labels set in apply_language and the cells filled by add_row.
    list_->setColumnCount(6);
    list_->setMinimumSize(560, 180);

    pick_ = new QPushButton(this);
    pick_->setObjectName(QStringLiteral("ButtonPick"));
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("ButtonClose"));

    auto* range = new QGridLayout;
    range->addWidget(from_label_, 0, 0);
    range->addWidget(from_, 0, 1);
    range->addWidget(to_label_, 0, 2);
    range->addWidget(to_, 0, 3);
    range->addWidget(every_line_, 1, 0, 1, 4);
    range->addWidget(stop_at_first_, 2, 0, 1, 4);
    // The empty column 4 takes the spare width and pushes the search button in column 5 to the
    // right edge.
    range->setColumnStretch(4, 1);
    range->addWidget(scan_, 0, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pick_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(scan_, &QPushButton::clicked, this, [this] { start_or_stop(); });
    connect(pick_, &QPushButton::clicked, this, [this] { pick_selected(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    connect(list_, &QTreeWidget::itemActivated, this, [this] { pick_selected(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });

    // Comes after all widgets exist, because it labels them and refills the list.
    apply_language();
    status_->setText(pick(t::kIdle, english()));
    update_buttons();
}

BoardFinderWindow::~BoardFinderWindow() {
    // The worker tells a listener that must still be there: the search ends with the window.
    core_.stop_board_scan();
}

void BoardFinderWindow::open_window() {
    show();
    raise();
    activateWindow();
}

void BoardFinderWindow::apply_language() {
    const bool en = english();
    setWindowTitle(pick(t::kTitle, en));
    from_label_->setText(pick(t::kFrom, en));
    to_label_->setText(pick(t::kTo, en));
    every_line_->setText(pick(t::kEveryLine, en));
    stop_at_first_->setText(pick(t::kStopAtFirst, en));
    pick_->setText(pick(t::kPick, en));
    close_->setText(pick(t::kClose, en));
    list_->setHeaderLabels({pick(t::kAddress, en), pick(t::kBaud, en), pick(t::kFraming, en),
                            pick(t::kDeviceId, en), pick(t::kFirmware, en),
                            pick(t::kRatedCurrent, en)});
    // Rows hold translated text (the framing, the note for a board without identity), so they are
    // built again in the new language.
    refill_rows();
    // While a search runs neither branch applies: the status line changes language with the next
    // progress report.
    if (ended_)
        show_ended();
    else if (!scanning_)
        status_->setText(pick(t::kIdle, en));
    update_buttons();
}

// Derives the button states from scanning_ and the selection, so it has to run after either
// changes. The range and options are locked during a search because their values were read once,
// at its start.
void BoardFinderWindow::update_buttons() {
    scan_->setText(pick(scanning_ ? t::kStop : t::kStart, english()));
    pick_->setEnabled(!list_->selectedItems().isEmpty());
    for (QWidget* setting :
         {static_cast<QWidget*>(from_), static_cast<QWidget*>(to_),
          static_cast<QWidget*>(every_line_), static_cast<QWidget*>(stop_at_first_)}) {
        setting->setEnabled(!scanning_);
    }
}

void BoardFinderWindow::start_or_stop() {
    if (scanning_) {
        // This only asks for the end. scanning_ stays true and the button keeps its stop text
        // until scan_ended has been delivered.
        core_.stop_board_scan();
        return;
    }
    const ScanPlan plan(from_->value(), to_->value(), core_.line_in_force(),
                        every_line_->isChecked());
    // The results, end state and waiting pick of the previous search go first, so that none of
    // them can be taken for part of the new one.
    boards_.clear();
    list_->clear();
    ended_.reset();
    pending_pick_.reset();
    done_ = 0;
    total_ = plan.size();
    if (!core_.start_board_scan(plan, this, stop_at_first_->isChecked()))
        return;
    // Reports the worker posts before this point are still queued; by the time they run, plan_ and
    // scanning_ are set.
    plan_ = plan;
    scanning_ = true;
    progress_->setRange(0, static_cast<int>(total_));
    progress_->setValue(0);
    // Shows the line setting of the first probe at once, without waiting for the worker's first
    // report.
    scan_progress(0, total_);
    update_buttons();
    Q_EMIT scanChanged(true);
}

void BoardFinderWindow::scan_progress(std::size_t done, std::size_t total) {
    QMetaObject::invokeMethod(
        this,
        [this, done, total] {
            // A report delivered outside a search must not overwrite the status, and a total of 0
            // would make total - 1 below wrap around. With 10 probes, done = 10 reads the setting
            // of probe 9, the last one.
            if (!scanning_ || !plan_ || total == 0)
                return;
            done_ = done;
            total_ = total;
            progress_->setValue(static_cast<int>(done));
            const bool en = english();
            // The setting of the next probe, or of the last one at the end.
            const auto line = plan_->probe(std::min(done, total - 1)).line;
            // The byte arrays are named so that the pointers from constData stay valid while
            // formatted reads them.
            const QByteArray baud = QByteArray::number(ScanPlan::baud_rate(line));
            const QByteArray framing = list_item("ComboBox5", line.framing_index, en).toUtf8();
            status_->setText(formatted(t::kProgress, en, done, total, boards_.size(),
                                       baud.constData(), framing.constData()));
        },
        Qt::QueuedConnection);
}

void BoardFinderWindow::board_found(const FoundBoard& board) {
    QMetaObject::invokeMethod(
        this,
        [this, board] {
            // Works on a copy, as the caller's reference may be gone when this runs. The board is
            // stored before its row is added, because add_row takes the row's index from the size
            // of boards_.
            boards_.push_back(board);
            add_row(board);
            // The first board found is selected so that it can be picked at once; later ones leave
            // the selection alone.
            if (list_->selectedItems().isEmpty())
                list_->setCurrentItem(list_->topLevelItem(0));
        },
        Qt::QueuedConnection);
}

void BoardFinderWindow::scan_ended(ScanEnd how) {
    QMetaObject::invokeMethod(
        this,
        [this, how] {
            scanning_ = false;
            ended_ = how;
            // A search that ended early leaves the bar where it got to.
            if (how == ScanEnd::Finished)
                progress_->setValue(progress_->maximum());
            show_ended();
            update_buttons();
            Q_EMIT scanChanged(false);
            // The waiting pick is emptied before it is used, so it is taken once. This comes last,
            // when scanning_ is already false.
            if (auto board = std::exchange(pending_pick_, std::nullopt))
                take(*board);
        },
        Qt::QueuedConnection);
}

// Needs ended_ to hold a value. The text for the first board found is shown as it stands; the
// other three are formats that receive the number of boards.
void BoardFinderWindow::show_ended() {
    if (*ended_ == ScanEnd::FirstFound) {
        status_->setText(pick(t::kFirstFound, english()));
        return;
    }
    const ui::Text& text = *ended_ == ScanEnd::Finished  ? t::kFinished
                           : *ended_ == ScanEnd::Stopped ? t::kStopped
                                                         : t::kPortClosed;
    status_->setText(formatted(text, english(), boards_.size()));
}

void BoardFinderWindow::add_row(const FoundBoard& board) {
    const bool en = english();
    QStringList columns{QString::number(board.address),
                        QString::number(ScanPlan::baud_rate(board.line)),
                        list_item("ComboBox5", board.line.framing_index, en)};
    if (board.identified) {
        columns << QString::fromStdString(board.device_id_text)
                << QString::fromStdString(board.firmware)
                << QString::fromStdString(board.rated_current);
    } else {
        // The two blanks keep the row at six cells, as for an identified board.
        columns << pick(t::kNoIdentity, en) << QString() << QString();
    }
    auto* item = new QTreeWidgetItem(list_, columns);
    // The board must already be the last of boards_: with three boards stored, the new row gets
    // index 2. pick_selected reads it back.
    item->setData(0, Qt::UserRole, static_cast<int>(boards_.size() - 1));
    for (int column = 0; column < list_->columnCount(); ++column)
        list_->resizeColumnToContents(column);
}

// Rebuilds the rows by moving the boards out and storing them again one by one, since add_row
// numbers each row by the current size of boards_. The current row is remembered by position
// because clearing the list deletes its items.
void BoardFinderWindow::refill_rows() {
    const int selected =
        list_->currentItem() != nullptr ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    list_->clear();
    const auto boards = std::exchange(boards_, {});
    for (const FoundBoard& board : boards) {
        boards_.push_back(board);
        add_row(board);
    }
    if (selected >= 0)
        list_->setCurrentItem(list_->topLevelItem(selected));
}

void BoardFinderWindow::pick_selected() {
    QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= boards_.size())
        return;
    if (scanning_) {
        // The pick is kept as a copy and taken by scan_ended, once the search has let go of the
        // line.
        pending_pick_ = boards_[static_cast<std::size_t>(index)];
        core_.stop_board_scan();
        return;
    }
    take(boards_[static_cast<std::size_t>(index)]);
}

// Hides the dialog instead of closing it, so closeEvent does not run and the boards stay listed
// for the next opening.
void BoardFinderWindow::take(const FoundBoard& board) {
    core_.pick_found_board(board);
    Q_EMIT boardPicked();
    hide();
}

void BoardFinderWindow::closeEvent(QCloseEvent* event) {
    core_.stop_board_scan();
    // The end of the search arrives through the event queue, after this line, and then finds no
    // pick to take: closing the window drops a waiting choice.
    pending_pick_.reset();
    QDialog::closeEvent(event);
}

}  // namespace app

/*
 * Shows the traffic of the link as a live table with figures, a kind filter and CSV export. While
 * the window is shown, its collector listens to the link. The collector's notice is queued to the
 * UI thread, where a single-shot timer gathers events until refresh moves them as one batch into
 * the model, then updates the figures and scrolls to the end if following is on. Hiding the window
 * detaches the collector before the last events are taken.
 */
#include "app/qt/bus_monitor_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>

#include "monitor/event_csv.h"
#include "monitor/figures_text.h"
#include "monitor/monitor_texts.h"

namespace app {
namespace {
namespace texts = monitor::texts;

QString text(const ui::Text& t, bool english) {
    return QString::fromUtf8(t.pick(english));
}

// The view takes what arrived at most this often: smooth, and cheap under heavy traffic.
constexpr int kRefreshMs = 50;
}  // namespace

BusMonitorWindow::BusMonitorWindow(COMMUNICATION& link, ui::Dialogs& dialogs, ui::UiSink& sink,
                                   std::function<bool()> english, std::string settings_file,
                                   QWidget* parent, std::size_t rows)
    : QWidget(parent, Qt::Window),
      link_(link),
      dialogs_(dialogs),
      sink_(sink),
      english_(std::move(english)),
      place_(std::move(settings_file), "monitor"),
      collector_([this] {
          // Any thread: hand over to the UI thread, once per batch.
          QMetaObject::invokeMethod(
              this, [this] { schedule_refresh(); }, Qt::QueuedConnection);
      }) {
    setObjectName(QStringLiteral("BusMonitor"));
    // The model and filter come before build, which attaches the table to the filter, and build
    // comes before language_changed, which labels the widgets it makes.
    model_ = new BusMonitorModel(english_, rows, this);
    filter_ = new BusMonitorFilter(this);
    filter_->setSourceModel(model_);
    refresh_timer_ = new QTimer(this);
    // Single shot: schedule_refresh starts it again when new events are reported, so an idle link
    // causes no wakeups.
    refresh_timer_->setSingleShot(true);
    refresh_timer_->setInterval(kRefreshMs);
    connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh(); });
    build();
    language_changed();
    resize(900, 520);
}

// The link must not keep a pointer to collector_, which is destroyed with this object. hideEvent
// cannot be relied on here: once this destructor is done, the base class no longer reaches the
// override.
BusMonitorWindow::~BusMonitorWindow() {
    link_.set_frame_listener(nullptr);
}

void BusMonitorWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    pause_ = new QPushButton(this);
    pause_->setObjectName(QStringLiteral("MonitorPause"));
    pause_->setCheckable(true);
    clear_ = new QPushButton(this);
    clear_->setObjectName(QStringLiteral("MonitorClear"));
    filter_button_ = new QToolButton(this);
    filter_button_->setObjectName(QStringLiteral("MonitorFilter"));
    filter_button_->setPopupMode(QToolButton::InstantPopup);
    filter_menu_ = new QMenu(filter_button_);
    for (std::size_t i = 0; i < texts::kFilterKinds.size(); ++i) {
        QAction* action = filter_menu_->addAction(QString());
        action->setObjectName(QStringLiteral("MonitorFilter%1").arg(i));
        action->setCheckable(true);
        action->setChecked(true);
        // Entry i controls bit i of the filter mask, the number group_of gives. Unticking entry 2
        // turns 0x7F into 0x7B. The change alters the number of visible rows, so the end is sought
        // again.
        connect(action, &QAction::toggled, this, [this, i](bool on) {
            const unsigned bit = 1u << i;
            filter_->set_groups(on ? filter_->groups() | bit : filter_->groups() & ~bit);
            follow_tail();
        });
    }
    filter_button_->setMenu(filter_menu_);
    follow_ = new QCheckBox(this);
    follow_->setObjectName(QStringLiteral("MonitorFollow"));
    follow_->setChecked(true);
    export_ = new QPushButton(this);
    export_->setObjectName(QStringLiteral("MonitorExport"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{pause_, clear_, filter_button_, follow_, export_})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);

    auto* middle = new QHBoxLayout;
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("MonitorTable"));
    view_->setModel(filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setWordWrap(false);
    view_->verticalHeader()->setVisible(false);
    // Fixed row heights and column widths: no measuring of 100,000 rows.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    view_->horizontalHeader()->setStretchLastSection(false);
    // In the order of BusMonitorModel::Column, from Time to RoundTrip; a new column needs a width
    // at its place here.
    const std::array<int, BusMonitorModel::ColumnCount> widths{90, 40, 60, 60, 220, 300, 100};
    for (int c = 0; c < BusMonitorModel::ColumnCount; ++c)
        view_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    middle->addWidget(view_, 1);

    figures_box_ = new QGroupBox(this);
    figures_box_->setObjectName(QStringLiteral("MonitorFigures"));
    auto* form = new QFormLayout(figures_box_);
    // Name and value share the index i, which language_changed and update_figures use to fill
    // them.
    for (std::size_t i = 0; i < figure_names_.size(); ++i) {
        figure_names_[i] = new QLabel(figures_box_);
        figure_values_[i] = new QLabel(figures_box_);
        figure_values_[i]->setObjectName(QStringLiteral("MonitorFigure%1").arg(i));
        figure_values_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addRow(figure_names_[i], figure_values_[i]);
    }
    reset_ = new QPushButton(figures_box_);
    reset_->setObjectName(QStringLiteral("MonitorReset"));
    form->addRow(reset_);
    middle->addWidget(figures_box_);
    layout->addLayout(middle, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("MonitorStatus"));
    layout->addWidget(status_);

    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        // Pausing stops the recording of rows only; the events still count in the figures. The
        // status line is renewed at once for its paused note.
        collector_.set_paused(on);
        update_figures();
    });
    // Removes the rows and leaves the figures, which have their own reset button.
    connect(clear_, &QPushButton::clicked, this, [this] { model_->clear(); });
    connect(export_, &QPushButton::clicked, this, [this] { export_csv(); });
    connect(reset_, &QPushButton::clicked, this, [this] {
        model_->statistics().reset();
        update_figures();
    });
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            follow_tail();
    });
    QScrollBar* bar_v = view_->verticalScrollBar();
    // The operator scrolling up stops following; scrolling back to the end resumes it.
    connect(bar_v, &QScrollBar::valueChanged, this, [this, bar_v](int value) {
        // follow_tail scrolls the view itself; without this check a value it passes through could
        // switch following off.
        if (scrolling_)
            return;
        follow_->setChecked(value >= bar_v->maximum());
    });
    // The range changes when rows arrive or the view is resized, either of which can move the end
    // out of sight.
    connect(bar_v, &QScrollBar::rangeChanged, this, [this] { follow_tail(); });
}

void BusMonitorWindow::language_changed() {
    const bool english = english_();
    setWindowTitle(text(texts::kTitle, english));
    pause_->setText(text(texts::kPause, english));
    clear_->setText(text(texts::kClear, english));
    filter_button_->setText(text(texts::kFilter, english));
    const auto actions = filter_menu_->actions();
    // The actions were added in the order of kFilterKinds, so the index finds the text.
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions[i]->setText(text(texts::kFilterKinds[static_cast<std::size_t>(i)], english));
    follow_->setText(text(texts::kFollow, english));
    export_->setText(text(texts::kExport, english));
    reset_->setText(text(texts::kReset, english));
    figures_box_->setTitle(text(texts::kFigures, english));
    for (std::size_t i = 0; i < figure_names_.size(); ++i)
        figure_names_[i]->setText(text(texts::kFigureNames[i], english));
    model_->language_changed();
    // The status line is put together from translated parts and has to be written again as well.
    update_figures();
}

void BusMonitorWindow::open() {
    // Restored before the window is shown, so that it appears in its kept place.
    place_.restore(*this);
    show();
    raise();
    activateWindow();
}

void BusMonitorWindow::save_geometry() {
    place_.keep(*this);
}

void BusMonitorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Recording starts here, not in the constructor. Coming back from minimised sets the same
    // listener again, which changes nothing.
    link_.set_frame_listener(&collector_);
}

void BusMonitorWindow::hideEvent(QHideEvent* event) {
    // Minimised is still open: only a real close stops the recording.
    if (!event->spontaneous()) {
        // Detached first, so that the refresh below takes the last events delivered and none is
        // left waiting for a hidden window.
        link_.set_frame_listener(nullptr);
        refresh();
        save_geometry();
    }
    QWidget::hideEvent(event);
}

void BusMonitorWindow::schedule_refresh() {
    // A running timer is left alone. Restarting it with each notice would put off the refresh for
    // as long as traffic keeps coming.
    if (!refresh_timer_->isActive())
        refresh_timer_->start();
}

// Moves what the collector holds into the model. It is also called directly, on hiding and before
// an export, so it stops a pending timer whose work it does now.
void BusMonitorWindow::refresh() {
    refresh_timer_->stop();
    const auto batch = collector_.take();
    // A batch may have no rows and still report lost events, which have to reach the status line.
    if (batch.rows.empty() && batch.lost == 0)
        return;
    model_->append(batch);
    update_figures();
    follow_tail();
}

// Scrolls to the newest row if following is on. scrolling_ marks the move as the window's own for
// the scroll bar's handler, which would otherwise take it for the operator's.
void BusMonitorWindow::follow_tail() {
    if (!follow_->isChecked())
        return;
    scrolling_ = true;
    view_->scrollToBottom();
    scrolling_ = false;
}

// Writes the figures and the status line from the current state. The row count is that of the
// model, so rows hidden by the filter are included; the notes on lost events and on the pause
// appear only when they apply.
void BusMonitorWindow::update_figures() {
    const bool english = english_();
    const auto figures = model_->statistics().figures();
    const auto values = monitor::figure_values(figures);
    for (std::size_t i = 0; i < values.size(); ++i)
        figure_values_[i]->setText(QString::fromStdString(values[i]));
    QString line = QString::fromUtf8(monitor::status_line(figures, english));
    line +=
        QStringLiteral("  |  %1 %2").arg(model_->rowCount()).arg(text(texts::kRowsNote, english));
    if (model_->lost() > 0)
        line +=
            QStringLiteral("  |  %1 %2").arg(model_->lost()).arg(text(texts::kLostNote, english));
    if (collector_.paused())
        line += QStringLiteral("  |  ") + text(texts::kPausedNote, english);
    status_->setText(line);
}

void BusMonitorWindow::export_csv() {
    // Brings in events still waiting for the timer, so that the file holds them too.
    refresh();
    const bool english = english_();
    const auto path = dialogs_.save_file({}, texts::kCsvFilter.pick(english));
    // No path means that the dialog was cancelled: nothing is written and no warning appears.
    if (!path)
        return;
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    // The log is written, not the filtered view: rows hidden by the filter are exported as well,
    // and rows already evicted are not.
    if (out)
        monitor::write_csv(out, model_->log(), model_->origin_us(), english);
    // Closing flushes the buffer and sets the fail state if that does not succeed. Testing the
    // stream afterwards therefore covers a file that could not be opened, a failed write and a
    // disk that filled up at the end.
    out.close();
    if (!out)
        sink_.show(ui::warning(texts::kExportFailed, english), true);
}

}  // namespace app

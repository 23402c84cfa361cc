/*
 * Shows live status samples as a stack of strips, one per series, beside a panel that starts
 * sampling, picks interval and span, pauses, and exports. The core hands samples to model_, whose
 * callback post_redraw() passes the work to the UI thread; redraw() then fixes the view's time
 * range and feeds every checked strip from the model. The strips report the pointer as seconds
 * before the end of the view, which is kept as an absolute time so that the cursor follows its
 * sample as the view scrolls. The model is the core's listener only from showEvent() until
 * closeEvent() or program_ends(), and one of those two must run before the window is destroyed.
 */
#include "app/qt/plot_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/qt/control_applier.h"
#include "app/qt/plot_strip.h"
#include "plot/plot_series.h"
#include "plot/plot_texts.h"
#include "text/number_text.h"

namespace app {
namespace {

constexpr int kDefaultWidth = 920;
constexpr int kDefaultHeight = 640;
// Stands in for an earlier choice when the interval list is filled for the first time.
constexpr std::chrono::milliseconds kPreferredInterval{100};

QString qt(const char* text) {
    return QString::fromUtf8(text);
}

QString value_text(StatusSeries series, double value) {
    return QString::fromStdString(text::format_fixed(value, status_series_decimals(series)));
}

}  // namespace

PlotWindow::PlotWindow(Tmainform& core, ui::Dialogs& dialogs, ui::UiSink& sink,
                       const std::atomic<std::uint8_t>& english, std::string settings_file,
                       QWidget* parent)
    : LivePlot(parent, Qt::Window),
      core_(core),
      dialogs_(dialogs),
      sink_(sink),
      english_(english),
      place_(std::move(settings_file), "plot") {
    // Named before apply_language() runs, which recognises the window's own caption by this name.
    setObjectName(QStringLiteral("FormPlot"));
    resize(kDefaultWidth, kDefaultHeight);
    build();
    redraw_later_ = new QTimer(this);
    redraw_later_->setSingleShot(true);
    // Pausing does not stop the timer, so a redraw already put off has to check for it here.
    connect(redraw_later_, &QTimer::timeout, this, [this] {
        if (!paused_)
            redraw();
    });
    // The storing thread only posts one redraw at a time; the UI thread draws what has come.
    model_.set_on_sample([this] { post_redraw(); });
    // Needs the lists that build() makes; apply_language() then gives the span entries their text,
    // which build() leaves empty.
    fill_intervals();
    apply_language();
}

// The core is gone by now (the main window ends it first); program_ends() has already taken
// the listener away and the worker has been joined.
PlotWindow::~PlotWindow() = default;

void PlotWindow::build() {
    auto* root = new QHBoxLayout(this);
    auto* panel = new QVBoxLayout;
    root->addLayout(panel);

    auto add_button = [this](const char* name, bool checkable) {
        auto* button = new QPushButton(this);
        button->setObjectName(qt(name));
        button->setCheckable(checkable);
        return button;
    };
    auto add_label = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(qt(name));
        return label;
    };

    sampling_ = add_button(plot::kSamplingButton, true);
    panel->addWidget(sampling_);
    panel->addWidget(add_label("PlotIntervalText"));
    interval_ = new QComboBox(this);
    interval_->setObjectName(QStringLiteral("PlotInterval"));
    panel->addWidget(interval_);
    panel->addWidget(add_label("PlotSpanText"));
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("PlotSpan"));
    // The item data holds the duration as a count that span() and apply_language() read back as
    // milliseconds; the text is only for show.
    for (const auto span : plot::kSpans)
        span_->addItem(QString(), static_cast<qlonglong>(span.count()));
    span_->setCurrentIndex(0);
    panel->addWidget(span_);
    pause_ = add_button(plot::kPauseButton, true);
    panel->addWidget(pause_);

    auto* values = new QGridLayout;
    panel->addSpacing(8);
    panel->addLayout(values);
    strips_ = new QWidget(this);
    strips_->setObjectName(QStringLiteral("PlotStrips"));
    auto* strip_layout = new QVBoxLayout(strips_);
    strip_layout->setContentsMargins(0, 0, 0, 0);
    strip_layout->setSpacing(0);
    int grid_row = 0;
    for (const auto& style : plot::series_styles()) {
        // The series' enum value is the index, so rows_ needs a place for every series in the
        // style table.
        Row& row = rows_[static_cast<std::size_t>(style.series)];
        const QColor colour(QRgb(style.rgb));
        row.shown = new QCheckBox(this);
        row.shown->setObjectName(qt(style.control));
        // Checked before toggled is connected below: the handler calls redraw(), which uses
        // redraw_later_, and the constructor makes that timer only after build() returns.
        row.shown->setChecked(true);
        row.shown->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
        row.value = add_label(style.value);
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.value->setMinimumWidth(70);
        values->addWidget(row.shown, grid_row, 0);
        values->addWidget(row.value, grid_row, 1);
        ++grid_row;
        // A child of strips_ and not of the window, so that save_png() can grab the strips without
        // the panel.
        row.strip = new PlotStrip(colour, strips_);
        row.strip->setObjectName(qt(style.control) + QStringLiteral("Strip"));
        strip_layout->addWidget(row.strip);
        // The handler keeps a reference to the row, so the elements of rows_ must stay where they
        // are for the window's life. A strip shown again still holds its old line until the
        // redraw, and the time labels may have to move to another strip.
        connect(row.shown, &QCheckBox::toggled, this, [this, &row](bool on) {
            row.strip->setVisible(on);
            redraw();
        });
        connect(row.strip, &PlotStrip::hovered, this, [this](double at) { hover(at); });
        connect(row.strip, &PlotStrip::clicked, this, [this](double at) { pin(at); });
        connect(row.strip, &PlotStrip::left, this, [this] { leave(); });
        // Not while the chart paints or lays itself out: margins change its layout again.
        connect(
            row.strip, &PlotStrip::laidOut, this, [this] { align_strips(); }, Qt::QueuedConnection);
    }
    values->addWidget(add_label("PlotCursorText"), grid_row, 0);
    cursor_time_ = add_label("PlotCursorTime");
    cursor_time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values->addWidget(cursor_time_, grid_row, 1);
    panel->addStretch(1);
    auto* export_csv = add_button("PlotExportCsv", false);
    auto* save_png = add_button("PlotSavePng", false);
    panel->addWidget(export_csv);
    panel->addWidget(save_png);
    root->addWidget(strips_, 1);

    connect(sampling_, &QPushButton::toggled, this, [this](bool on) { set_sampling(on); });
    // activated comes only from the user's own pick, so refilling the list in fill_intervals()
    // does not restart sampling.
    connect(interval_, &QComboBox::activated, this, [this] { apply_interval(); });
    connect(span_, &QComboBox::activated, this, [this] { redraw(); });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) { set_paused(on); });
    // Inside build() the plain name means the local button, so the method has to be called through
    // this.
    connect(export_csv, &QPushButton::clicked, this, [this] { this->export_csv(); });
    connect(save_png, &QPushButton::clicked, this, [this] { this->save_png(); });
}

void PlotWindow::apply_language() {
    const bool en = english();
    for (const auto& caption : plot::plot_captions()) {
        // findChild() searches only below the window, so the window's own title needs the
        // comparison with objectName().
        QObject* control = objectName() == qt(caption.control)
                               ? static_cast<QObject*>(this)
                               : findChild<QObject*>(qt(caption.control));
        if (control != nullptr)
            (void)apply_update(*control,
                               ui::ControlUpdate::set_text(caption.control, caption.text.pick(en)));
    }
    // The captions of these two buttons depend on their state, so they are set from it and not
    // from the caption table.
    sampling_->setText(
        qt((sampling_->isChecked() ? plot::kStopSampling : plot::kStartSampling).pick(en)));
    pause_->setText(qt((paused_ ? plot::kResume : plot::kPause).pick(en)));
    for (const auto& style : plot::series_styles())
        rows_[static_cast<std::size_t>(style.series)].shown->setText(qt(style.caption.pick(en)));
    for (QComboBox* list : {interval_, span_}) {
        for (int i = 0; i < list->count(); ++i) {
            const std::chrono::milliseconds duration(list->itemData(i).toLongLong());
            list->setItemText(i, QString::fromStdString(plot::duration_text(duration, en)));
        }
    }
}

std::chrono::milliseconds PlotWindow::interval_chosen() const {
    return std::chrono::milliseconds(interval_->currentData().toLongLong());
}

std::chrono::milliseconds PlotWindow::span() const {
    return std::chrono::milliseconds(span_->currentData().toLongLong());
}

// Refills the list with what the core offers now and keeps the choice as near as it can. With
// 1000, 200 and 100 ms offered and 50 ms chosen before, the last entry not below 50 is 100 ms. If
// every entry is faster than the earlier choice, index 0 stays, the slowest one.
void PlotWindow::fill_intervals() {
    const auto offered = core_.offered_sample_intervals();
    const auto before = interval_->count() > 0 ? interval_chosen() : kPreferredInterval;
    interval_->clear();
    int chosen = 0;
    for (const auto interval : offered) {
        interval_->addItem(QString::fromStdString(plot::duration_text(interval, english())),
                           static_cast<qlonglong>(interval.count()));
        // Slowest first: the last one at or above the earlier choice is the closest to it.
        if (interval >= before)
            chosen = interval_->count() - 1;
    }
    interval_->setCurrentIndex(chosen);
}

void PlotWindow::line_settings_changed() {
    // Read before the refill, which clears the list and may settle on another interval.
    const auto before = interval_chosen();
    fill_intervals();
    if (sampling_->isChecked() && interval_chosen() != before)
        apply_interval();
}

// Runs from the button's toggled signal, so setChecked(false) elsewhere stops the core too, and
// does nothing when sampling is already off.
void PlotWindow::set_sampling(bool on) {
    if (on) {
        core_.start_sampling(interval_chosen());
    } else {
        core_.stop_sampling();
    }
    sampling_->setText(qt((on ? plot::kStopSampling : plot::kStartSampling).pick(english())));
    Q_EMIT samplingChanged();
}

void PlotWindow::apply_interval() {
    // A choice made while sampling is off needs no action: set_sampling() reads the list when it
    // starts.
    if (!sampling_->isChecked())
        return;
    core_.start_sampling(interval_chosen());
    Q_EMIT samplingChanged();
}

void PlotWindow::set_paused(bool on) {
    paused_ = on;
    pause_->setText(qt((on ? plot::kResume : plot::kPause).pick(english())));
    if (!on)
        redraw();
}

void PlotWindow::post_redraw() {
    // exchange() returns the old value, so of many samples arriving before the UI thread gets its
    // turn only the first posts a call.
    if (redraw_posted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so that a sample arriving during the redraw posts a new call
            // and is not left undrawn.
            redraw_posted_ = false;
            // With the timer running, a redraw is already due and will include this sample.
            if (paused_ || redraw_later_->isActive())
                return;
            const auto since = std::chrono::steady_clock::now() - last_redraw_;
            if (since >= kRedrawSpacing) {
                redraw();
            } else {
                // The cast drops fractions of a millisecond, and the added one makes up for it:
                // 12.7 ms left becomes 12, then 13, so the timer is not set short of the spacing.
                redraw_later_->start(
                    std::chrono::duration_cast<std::chrono::milliseconds>(kRedrawSpacing - since) +
                    std::chrono::milliseconds(1));
            }
        },
        Qt::QueuedConnection);
}

// Draws at once, whether paused or not; the pause is checked by the callers that act on new
// samples. Noting the time and stopping the timer first makes this redraw count for one that was
// put off.
void PlotWindow::redraw() {
    last_redraw_ = std::chrono::steady_clock::now();
    redraw_later_->stop();
    const auto newest = model_.newest();
    // The view ends at the newest sample, not at the present moment, so the line stays put when
    // sampling stops. With no samples yet, the present gives the empty view an end.
    view_to_ = newest ? newest->at : std::chrono::steady_clock::now();
    view_from_ = view_to_ - span();
    const double span_s = std::chrono::duration<double>(span()).count();
    // Only the lowest strip shown labels its time axis.
    const Row* lowest = nullptr;
    // The last checked row is the lowest strip as long as rows_ and series_styles(), which set the
    // layout order, run the same way.
    for (const Row& row : rows_) {
        if (row.shown->isChecked())
            lowest = &row;
    }
    for (const auto& style : plot::series_styles()) {
        Row& row = rows_[static_cast<std::size_t>(style.series)];
        if (!row.shown->isChecked())
            continue;
        // Asks for points to suit the strip's pixel width, which limits the drawing cost of a long
        // span.
        const auto points =
            model_.decimated(style.series, view_from_, view_to_, row.strip->columns());
        QList<QPointF> line;
        line.reserve(static_cast<qsizetype>(points.size()));
        // A sample taken 2.5 s before the end of the view gets x = -2.5; the newest one lies at 0.
        for (const auto& p : points)
            line.append(QPointF(std::chrono::duration<double>(p.at - view_to_).count(), p.value));
        row.strip->show_points(line, span_s);
        row.strip->set_time_labels(&row == lowest);
    }
    show_cursor();
}

void PlotWindow::align_strips() {
    // Once every strip shown was laid out with its present margins.
    QMarginsF room;
    // Collects the widest label room on each side. If one strip needs 30 pixels on the left and
    // another 48, both are aligned to 48 and the first one's margin grows by 18. Changed margins
    // cause another laidOut and bring control back here; it ends once align_to() finds nothing to
    // change.
    for (const Row& row : rows_) {
        if (!row.shown->isChecked())
            continue;
        const auto own = row.strip->label_room();
        // This strip's new margins are not laid out yet, so its room is out of date; its next
        // laidOut calls again.
        if (!own)
            return;
        room.setLeft(std::max(room.left(), own->left()));
        room.setRight(std::max(room.right(), own->right()));
    }
    for (const Row& row : rows_) {
        if (row.shown->isChecked())
            row.strip->align_to(room);
    }
}

plot::PlotModel::TimePoint PlotWindow::time_at(double at_s) const {
    return view_to_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(at_s));
}

void PlotWindow::hover(double at_s) {
    if (cursor_pinned_)
        return;
    // Kept as a point in time: when new samples move the view on, show_cursor() works out a new
    // offset and the line moves left with the data.
    cursor_ = time_at(at_s);
    show_cursor();
}

// A click either pins the cursor where it was made or, if pinned, frees it to follow the pointer
// again.
void PlotWindow::pin(double at_s) {
    cursor_pinned_ = !cursor_pinned_;
    cursor_ = time_at(at_s);
    show_cursor();
}

void PlotWindow::leave() {
    if (cursor_pinned_)
        return;
    cursor_.reset();
    show_cursor();
}

void PlotWindow::show_cursor() {
    // Without a cursor the values are the newest sample's.
    std::optional<StatusSample> sample;
    std::optional<double> at_s;
    if (cursor_) {
        // Nearest within a few pixel columns of the pointer.
        sample = model_.nearest(*cursor_, (view_to_ - view_from_) / 100);
        at_s = std::chrono::duration<double>(*cursor_ - view_to_).count();
    } else {
        sample = model_.newest();
    }
    // Includes series whose strip is hidden, so their values in the panel stay current.
    for (const auto& style : plot::series_styles()) {
        Row& row = rows_[static_cast<std::size_t>(style.series)];
        row.strip->set_cursor(at_s);
        row.value->setText(sample ? value_text(style.series, sample->value(style.series))
                                  : QStringLiteral("--"));
    }
    // Shows the time of the sample whose values are displayed, not the pointer's, turned from the
    // steady clock into time of day.
    cursor_time_->setText(sample ? QDateTime::fromMSecsSinceEpoch(
                                       static_cast<qint64>(model_.clock().epoch_ms(sample->at)))
                                       .toString(QStringLiteral("HH:mm:ss.zzz"))
                                 : QStringLiteral("--"));
}

void PlotWindow::export_csv() {
    const bool en = english();
    const auto path = dialogs_.save_file(plot::kCsvDialogTitle.pick(en), plot::kCsvFilter.pick(en));
    // No path means that no file was chosen, which is not an error.
    if (!path)
        return;
    try {
        model_.save_csv(*path);
    } catch (const std::exception& error) {
        sink_.show(ui::error_report(error.what()), true);
    }
}

void PlotWindow::save_png() {
    const bool en = english();
    const auto path = dialogs_.save_file(plot::kPngDialogTitle.pick(en), plot::kPngFilter.pick(en));
    if (!path)
        return;
    // save() reports failure by its result and not by an exception, unlike the CSV export.
    if (!strips_->grab().save(QString::fromStdString(*path), "PNG"))
        sink_.show(ui::error_report("Unable to write to " + *path), true);
}

void PlotWindow::showEvent(QShowEvent* event) {
    LivePlot::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored; the
    // place and listener set at the first showing still hold.
    if (event->spontaneous())
        return;
    place_.restore(*this);
    apply_language();
    fill_intervals();
    // From here on samples reach the model, and through it post_redraw().
    core_.set_status_listener(&model_);
    redraw();
}

void PlotWindow::closeEvent(QCloseEvent* event) {
    // Closed, the window costs nothing: no sampling, no listener, no timer.
    sampling_->setChecked(false);
    // The core holds a bare pointer to model_, so it must be taken back while both still exist.
    core_.set_status_listener(nullptr);
    redraw_later_->stop();
    save_geometry();
    LivePlot::closeEvent(event);
}

void PlotWindow::program_ends() {
    // A window closed earlier has already saved its place in closeEvent().
    if (isVisible())
        save_geometry();
    sampling_->setChecked(false);
    core_.set_status_listener(nullptr);
    redraw_later_->stop();
}

void PlotWindow::save_geometry() {
    place_.keep(*this);
}

}  // namespace app

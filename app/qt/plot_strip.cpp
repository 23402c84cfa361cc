#include "app/qt/plot_strip.h"

#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr int kMargin = 2;

// Decimal places that tell the ticks of the axis apart.
int decimals_for(const QValueAxis& axis) {
    const double step = (axis.max() - axis.min()) / std::max(1, axis.tickCount() - 1);
    if (step <= 0)
        return 0;
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

}  // namespace

PlotStrip::PlotStrip(QColor colour, QWidget* parent)
    // Given its chart from the start: a view made without one makes a default chart that a
    // later setChart() would leave to the caller to delete.
    : QChartView(new QChart, parent),
      line_(new QLineSeries),
      time_axis_(new QValueAxis),
      value_axis_(new QValueAxis),
      cursor_(new QGraphicsLineItem) {
    QChart* plot = chart();
    plot->legend()->hide();
    plot->setMargins(QMargins(kMargin, kMargin, kMargin, kMargin));
    plot->setBackgroundRoundness(0);
    plot->addSeries(line_);  // the chart owns the series and, below, the axes
    QPen pen(colour);
    pen.setWidthF(1.5);
    line_->setPen(pen);
    time_axis_->setLabelFormat(QStringLiteral("%.0f s"));
    value_axis_->setTickCount(3);
    // The margins of the alignment leave the labels their room; never shorten them to "…".
    value_axis_->setTruncateLabels(false);
    time_axis_->setTruncateLabels(false);
    plot->addAxis(time_axis_, Qt::AlignBottom);
    plot->addAxis(value_axis_, Qt::AlignLeft);
    line_->attachAxis(time_axis_);
    line_->attachAxis(value_axis_);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QPen cursor_pen(Qt::darkGray);
    cursor_pen.setStyle(Qt::DashLine);
    cursor_->setPen(cursor_pen);
    cursor_->setZValue(10);
    cursor_->hide();
    scene()->addItem(cursor_);
    connect(plot, &QChart::plotAreaChanged, this, [this] {
        // Laid out with the margins in force now.
        const QRectF area = chart()->plotArea();
        const QMargins margins = chart()->margins();
        label_room_ = {area.left() - margins.left(), 0,
                       chart()->size().width() - area.right() - margins.right(), 0};
        margins_pending_ = false;
        place_cursor();
        Q_EMIT laidOut();
    });
}

void PlotStrip::show_points(const QList<QPointF>& points, double span_s) {
    line_->replace(points);
    if (time_axis_->min() != -span_s || time_axis_->max() != 0) {
        time_axis_->setRange(-span_s, 0);
        // A tick a second, ten seconds, a minute.
        time_axis_->setTickCount(span_s > 60 ? 11 : span_s > 10 ? 7 : 11);
    }
    double low = 0;
    double high = 0;
    if (!points.isEmpty()) {
        const auto [min, max] =
            std::minmax_element(points.begin(), points.end(),
                                [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        low = min->y();
        high = max->y();
    }
    // The range stays while the line fits and fills a third of it: a new range lays the
    // chart out again, which costs more than drawing the line.
    const double shown = value_axis_->max() - value_axis_->min();
    const bool fits = low >= value_axis_->min() && high <= value_axis_->max() &&
                      (high - low) * 3 >= shown && !points.isEmpty();
    if (!fits) {
        // A flat line sits in the middle of the strip.
        const double pad = high > low ? (high - low) * 0.08 : std::max(1.0, std::abs(high) * 0.1);
        value_axis_->setRange(low - pad, high + pad);
        value_axis_->applyNiceNumbers();
        value_axis_->setLabelFormat(QStringLiteral("%.%1f").arg(decimals_for(*value_axis_)));
    }
    place_cursor();
}

void PlotStrip::set_time_labels(bool on) {
    if (time_axis_->labelsVisible() != on)
        time_axis_->setLabelsVisible(on);
}

std::optional<QMarginsF> PlotStrip::label_room() const {
    if (margins_pending_)
        return std::nullopt;
    return label_room_;
}

void PlotStrip::align_to(QMarginsF room) {
    if (margins_pending_)
        return;
    QMargins margins = chart()->margins();
    const int left = std::max(
        kMargin, kMargin + static_cast<int>(std::lround(room.left() - label_room_.left())));
    const int right = std::max(
        kMargin, kMargin + static_cast<int>(std::lround(room.right() - label_room_.right())));
    if (left == margins.left() && right == margins.right())
        return;
    margins.setLeft(left);
    margins.setRight(right);
    margins_pending_ = true;
    chart()->setMargins(margins);
}

void PlotStrip::set_cursor(std::optional<double> at_s) {
    cursor_s_ = at_s;
    place_cursor();
}

int PlotStrip::columns() const {
    return std::max(1, static_cast<int>(chart()->plotArea().width()));
}

void PlotStrip::place_cursor() {
    const QRectF area = chart()->plotArea();
    if (!cursor_s_) {
        cursor_->hide();
        return;
    }
    const double x = chart()->mapToPosition(QPointF(*cursor_s_, 0), line_).x();
    if (x < area.left() || x > area.right()) {
        cursor_->hide();
        return;
    }
    const QPointF top = chart()->mapToScene(QPointF(x, area.top()));
    const QPointF bottom = chart()->mapToScene(QPointF(x, area.bottom()));
    cursor_->setLine(QLineF(top, bottom));
    cursor_->show();
}

std::optional<double> PlotStrip::time_at(QPointF view_position) const {
    const QPointF in_chart = chart()->mapFromScene(mapToScene(view_position.toPoint()));
    if (!chart()->plotArea().contains(in_chart))
        return std::nullopt;
    return chart()->mapToValue(in_chart, line_).x();
}

void PlotStrip::mouseMoveEvent(QMouseEvent* event) {
    if (const auto at = time_at(event->position()))
        Q_EMIT hovered(*at);
    QChartView::mouseMoveEvent(event);
}

void PlotStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto at = time_at(event->position()))
            Q_EMIT clicked(*at);
    }
    QChartView::mousePressEvent(event);
}

void PlotStrip::leaveEvent(QEvent* event) {
    Q_EMIT left();
    QChartView::leaveEvent(event);
}

}  // namespace app

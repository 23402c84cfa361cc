#include "app/qt/plot_strip.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace app {

PlotStrip::PlotStrip(QColor colour, QWidget* parent)
    : QChartView(parent),
      line_(new QLineSeries),
      time_axis_(new QDateTimeAxis),
      value_axis_(new QValueAxis),
      cursor_(new QGraphicsLineItem) {
    auto* plot = new QChart;
    plot->legend()->hide();
    plot->setMargins(QMargins(2, 2, 2, 2));
    plot->setBackgroundRoundness(0);
    plot->addSeries(line_);  // the chart owns the series and, below, the axes
    QPen pen(colour);
    pen.setWidthF(1.5);
    line_->setPen(pen);
    time_axis_->setFormat(QStringLiteral("HH:mm:ss"));
    time_axis_->setTickCount(7);
    value_axis_->setLabelFormat(QStringLiteral("%g"));
    value_axis_->setTickCount(3);
    plot->addAxis(time_axis_, Qt::AlignBottom);
    plot->addAxis(value_axis_, Qt::AlignLeft);
    line_->attachAxis(time_axis_);
    line_->attachAxis(value_axis_);
    setChart(plot);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QPen cursor_pen(Qt::darkGray);
    cursor_pen.setStyle(Qt::DashLine);
    cursor_->setPen(cursor_pen);
    cursor_->setZValue(10);
    cursor_->hide();
    scene()->addItem(cursor_);
    connect(plot, &QChart::plotAreaChanged, this, [this] { place_cursor(); });
}

void PlotStrip::show_points(const QList<QPointF>& points, double from_ms, double to_ms) {
    line_->replace(points);
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(from_ms)),
                         QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(to_ms)));
    double low = 0;
    double high = 0;
    if (!points.isEmpty()) {
        const auto [min, max] =
            std::minmax_element(points.begin(), points.end(),
                                [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        low = min->y();
        high = max->y();
    }
    // A flat line sits in the middle of the strip.
    const double pad = high > low ? (high - low) * 0.08 : std::max(1.0, std::abs(high) * 0.1);
    value_axis_->setRange(low - pad, high + pad);
    place_cursor();
}

void PlotStrip::set_time_labels(bool on) {
    time_axis_->setLabelsVisible(on);
}

void PlotStrip::set_cursor(std::optional<double> at_ms) {
    cursor_ms_ = at_ms;
    place_cursor();
}

int PlotStrip::columns() const {
    return std::max(1, static_cast<int>(chart()->plotArea().width()));
}

void PlotStrip::place_cursor() {
    const QRectF area = chart()->plotArea();
    if (!cursor_ms_) {
        cursor_->hide();
        return;
    }
    const double x = chart()->mapToPosition(QPointF(*cursor_ms_, 0), line_).x();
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

#pragma once

#include <QChartView>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <optional>

class QGraphicsLineItem;
class QLineSeries;
class QValueAxis;

namespace app {

// One series of the plot window: a line over a time axis in seconds before the end of the
// view (-span .. 0) and its own value axis, scaled to what it shows. The time axis keeps its
// labels while the view scrolls: relabelling lays the chart out again, which costs more than
// drawing the line. It reports the pointer as a time on that axis, and draws the cursor as a
// vertical line.
class PlotStrip final : public QChartView {
    Q_OBJECT

  public:
    PlotStrip(QColor colour, QWidget* parent);

    // The line (x in seconds before the end of the view) and the span of the view.
    void show_points(const QList<QPointF>& points, double span_s);
    // The time labels under the axis: only the lowest strip shows them.
    void set_time_labels(bool on);
    // The cursor at a time, or none.
    void set_cursor(std::optional<double> at_s);
    // Pixel columns of the plot area: what the drawing is decimated to.
    [[nodiscard]] int columns() const;
    [[nodiscard]] const QLineSeries& line() const { return *line_; }

    // What the labels took left and right of the plot area, beside the margins, when the
    // chart was last laid out; nullopt while a change of the margins awaits its layout.
    [[nodiscard]] std::optional<QMarginsF> label_room() const;
    // Widens the margins so that the labels and margins take `room` on each side: strips
    // aligned to the same room have their time axes one above the other.
    void align_to(QMarginsF room);

  Q_SIGNALS:
    void hovered(double at_s);
    void clicked(double at_s);
    void left();
    // The plot area moved or changed its size.
    void laidOut();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    [[nodiscard]] std::optional<double> time_at(QPointF view_position) const;

    void place_cursor();

    QLineSeries* line_;
    QValueAxis* time_axis_;
    QValueAxis* value_axis_;
    QGraphicsLineItem* cursor_;
    std::optional<double> cursor_s_;
    QMarginsF label_room_;
    bool margins_pending_ = false;
};

}  // namespace app

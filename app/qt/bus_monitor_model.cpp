/*
 * Presents the bounded event log as a Qt table and filters its rows by event kind. append takes a
 * batch, counts all its events in the statistics and stores those not recorded while paused,
 * announcing removals and insertions to the views around the matching change of the log. Texts are
 * decoded from the stored row and bytes when a view asks for them, so a language change needs only
 * a repaint. BusMonitorFilter sits on top and reads each row's kind through KindRole.
 */
#include "app/qt/bus_monitor_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <vector>

#include "monitor/event_csv.h"
#include "monitor/frame_summary.h"
#include "monitor/monitor_texts.h"

namespace app {
namespace {

QString utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Pale red for a missing or damaged reply, orange for an exception, yellow for discarded bytes;
// other kinds get an invalid colour.
QColor error_colour(FrameEvent::Kind kind) {
    switch (kind) {
        case FrameEvent::Kind::Timeout:
        case FrameEvent::Kind::CrcError:
            return {255, 214, 214};
        case FrameEvent::Kind::Exception:
            return {255, 232, 192};
        case FrameEvent::Kind::Discarded:
            return {255, 246, 192};
        default:
            return {};
    }
}

}  // namespace

BusMonitorModel::BusMonitorModel(std::function<bool()> english, std::size_t rows, QObject* parent)
    : QAbstractTableModel(parent), english_(std::move(english)), log_(rows) {}

// Sorts the batch into the rows to keep, asks the log what has to go to make room for them, then
// changes the log between the begin and end calls Qt requires. Events that come while paused reach
// the statistics but no row.
void BusMonitorModel::append(const monitor::EventCollector::Batch& batch) {
    lost_ += batch.lost;
    std::vector<std::size_t> kept;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < batch.rows.size(); ++i) {
        statistics_.add(batch.rows[i]);
        if (!batch.rows[i].paused) {
            kept.push_back(i);
            lengths.push_back(batch.rows[i].byte_count);
        }
    }
    // A batch with nothing to keep must stop here: an insertion of zero rows would give
    // beginInsertRows a last row before its first.
    if (kept.empty())
        return;
    auto push_all = [&] {
        for (const std::size_t i : kept) {
            const auto& row = batch.rows[i];
            // The first row after the start or after clear sets the zero of the time column.
            // Testing origin_us_ as well keeps that zero when eviction has emptied the log, so the
            // times run on.
            if (log_.size() == 0 && origin_us_ == 0)
                origin_us_ = row.at_us;
            log_.push(row, std::span<const std::uint8_t>(batch.bytes.data() + row.byte_offset,
                                                         row.byte_count));
        }
    };
    const auto plan = log_.plan(lengths);
    if (plan.dropped_new > 0) {
        // The batch alone fills the log: start the view afresh.
        beginResetModel();
        push_all();
        endResetModel();
        return;
    }
    if (plan.dropped_existing > 0) {
        // The last row is inclusive: dropping 3 rows announces 0 to 2. Old rows leave before new
        // ones are announced, so the row numbers of both steps hold.
        beginRemoveRows({}, 0, static_cast<int>(plan.dropped_existing) - 1);
        log_.evict_front(plan.dropped_existing);
        endRemoveRows();
    }
    // Read after the eviction. With 100 rows left and 5 to add, rows 100 to 104 are announced.
    const int first = static_cast<int>(log_.size());
    beginInsertRows({}, first, first + static_cast<int>(kept.size()) - 1);
    push_all();
    endInsertRows();
}

// Empties the rows and lets the next one set a new time origin. The statistics and the count of
// lost events stay.
void BusMonitorModel::clear() {
    beginResetModel();
    log_.clear();
    origin_us_ = 0;
    endResetModel();
}

void BusMonitorModel::language_changed() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // An empty table has no last cell to name, so only its headers are announced.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int BusMonitorModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(log_.size());
}

int BusMonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BusMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromUtf8(monitor::texts::kColumns[section].pick(english_()));
}

QVariant BusMonitorModel::display(std::size_t i, int column) const {
    const monitor::MonitorRow& row = log_.row(i);
    const bool english = english_();
    switch (column) {
        case Time:
            // Time since the origin: a row at 5,001,500 with the origin at 5,000,000 passes on
            // 1,500 microseconds.
            return utf8(monitor::millis_text(row.at_us - origin_us_));
        case Direction:
            return utf8(monitor::direction(row));
        case RoundTrip:
            // A negative round trip means that none was measured and leaves the cell empty.
            return row.round_trip_us >= 0 ? utf8(monitor::millis_text(row.round_trip_us))
                                          : QString();
        default:
            break;
    }
    // The columns above need only the row; the frame's bytes are fetched just for those that
    // decode or print them.
    const std::vector<std::uint8_t> bytes = log_.bytes(i);
    switch (column) {
        case Address:
            return utf8(monitor::address_text(row, bytes));
        case Function:
            return utf8(monitor::function_text(row, bytes));
        case Summary:
            return utf8(monitor::summary(row, bytes, english));
        case Bytes:
            return row.kind == FrameEvent::Kind::PortOpened ||
                           row.kind == FrameEvent::Kind::PortClosed
                       ? QString()
                       : utf8(monitor::hex_bytes(bytes));
        default:
            return {};
    }
}

QVariant BusMonitorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto i = static_cast<std::size_t>(index.row());
    const monitor::MonitorRow& row = log_.row(i);
    switch (role) {
        case Qt::DisplayRole:
            return display(i, index.column());
        case KindRole:
            return static_cast<int>(row.kind);
        case Qt::BackgroundRole:
            if (row.is_error())
                return QBrush(error_colour(row.kind));
            return {};
        case Qt::ToolTipRole:
            if (index.column() == Time) {
                // The wall clock, local time, to the microsecond.
                const auto when = QDateTime::fromMSecsSinceEpoch(row.wall_us / 1000);
                return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                       QString::number(row.wall_us % 1000).rightJustified(3, QLatin1Char('0'));
            }
            if (index.column() == Bytes)
                return display(i, Bytes);  // the whole frame, where the column cuts it
            if (index.column() == Summary && row.kind == FrameEvent::Kind::Discarded)
                return utf8(monitor::discard_reason(row.discard, english_()));
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == Time || index.column() == RoundTrip || index.column() == Address)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

// The numbers are bit positions in the filter mask and follow the order of the filter menu's
// entries, whose index the window uses as the bit. Groups 0 to 6 fill kAll (0x7F); a new group
// needs a wider kAll too.
int BusMonitorFilter::group_of(FrameEvent::Kind kind) {
    switch (kind) {
        case FrameEvent::Kind::Request:
        case FrameEvent::Kind::Broadcast:
            return 0;
        case FrameEvent::Kind::Reply:
            return 1;
        case FrameEvent::Kind::Exception:
            return 2;
        case FrameEvent::Kind::CrcError:
            return 3;
        case FrameEvent::Kind::Timeout:
            return 4;
        case FrameEvent::Kind::Discarded:
            return 5;
        case FrameEvent::Kind::PortOpened:
        case FrameEvent::Kind::PortClosed:
            return 6;
    }
    return 0;
}

void BusMonitorFilter::set_groups(unsigned mask) {
    mask_ = mask;
    invalidateFilter();
}

bool BusMonitorFilter::filterAcceptsRow(int source_row, const QModelIndex& parent) const {
    if (mask_ == kAll)
        return true;
    const QModelIndex index = sourceModel()->index(source_row, 0, parent);
    const auto kind = static_cast<FrameEvent::Kind>(index.data(BusMonitorModel::KindRole).toInt());
    // The shift binds tighter than the &. With mask 0x7B, bit 2 is clear: an exception (group 2)
    // is hidden, while a timeout (group 4) still shows.
    return (mask_ >> group_of(kind) & 1u) != 0;
}

}  // namespace app

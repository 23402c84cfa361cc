#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <functional>

#include "monitor/event_collector.h"
#include "monitor/event_log.h"
#include "monitor/link_statistics.h"

namespace app {

// The bus monitor's rows: a table over the bounded event log. New events arrive in batches;
// the oldest rows leave as the log's bounds require, announced to the views as removals.
class BusMonitorModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Time, Direction, Address, Function, Summary, Bytes, RoundTrip, ColumnCount };
    // The event kind of a row, as an int, for the filter.
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit BusMonitorModel(std::function<bool()> english,
                             std::size_t rows = monitor::EventLog::kDefaultRows,
                             QObject* parent = nullptr);

    // Every event of the batch counts in the figures; those not recorded while paused are
    // not kept as rows.
    void append(const monitor::EventCollector::Batch& batch);
    void clear();
    // The texts follow the language: headers and decoded summaries.
    void language_changed();

    [[nodiscard]] const monitor::EventLog& log() const { return log_; }
    [[nodiscard]] std::int64_t origin_us() const { return origin_us_; }
    [[nodiscard]] monitor::LinkStatistics& statistics() { return statistics_; }
    [[nodiscard]] std::uint64_t lost() const { return lost_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

  private:
    [[nodiscard]] QVariant display(std::size_t row, int column) const;

    std::function<bool()> english_;
    monitor::EventLog log_;
    monitor::LinkStatistics statistics_;
    std::int64_t origin_us_ = 0;
    std::uint64_t lost_ = 0;
};

// Shows the rows of the kinds ticked in the filter.
class BusMonitorFilter final : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Bit i: group i of the filter's kinds (see group_of).
    void set_groups(unsigned mask);
    [[nodiscard]] unsigned groups() const { return mask_; }
    [[nodiscard]] static int group_of(FrameEvent::Kind kind);
    static constexpr unsigned kAll = 0x7F;

  protected:
    [[nodiscard]] bool filterAcceptsRow(int source_row, const QModelIndex& parent) const override;

  private:
    unsigned mask_ = kAll;
};

}  // namespace app

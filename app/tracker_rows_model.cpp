/*
 * Serves a vector of per-tracker counts to a table view, one element per row, with the columns
 * fixed by the enum below. Reset replaces the whole vector and is the only way the contents
 * change; data() reads from it and formats the values on each call.
 */
#include "app/tracker_rows_model.h"

namespace norvane::app {
namespace {

// The order must match TrackerTableHeading(), which headerData indexes by the same column number.
// kColumnCount stays last because columnCount returns it.
enum Column { kName, kImei, kRows, kOldest, kNewest, kExpired, kColumnCount };

}  // namespace

TrackerRowsModel::TrackerRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

int TrackerRowsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a cell; a flat table has none and must answer 0.
  return parent.isValid() ? 0 : static_cast<int>(trackers_.size());
}

int TrackerRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TrackerRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != kSortRole && role != Qt::TextAlignmentRole)) return {};
  const TrackerRowCount& tracker = trackers_[static_cast<size_t>(index.row())];
  const bool number = index.column() == kRows || index.column() == kExpired;
  if (role == Qt::TextAlignmentRole) {
    return static_cast<int>((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  switch (index.column()) {
    case kName: return QString::fromStdString(tracker.name);
    case kImei: return QString::fromStdString(tracker.imei);
    case kRows: return QVariant::fromValue<qlonglong>(tracker.rows);
    case kExpired: return QVariant::fromValue<qlonglong>(tracker.expiredRows);
    case kOldest:
      // Sorting gets the stored number, so the order does not depend on how the local time text is
      // written.
      if (role == kSortRole) return QVariant::fromValue<qlonglong>(tracker.oldestReceiveTime);
      return QString::fromStdString(LocalTimeText(tracker.oldestReceiveTime));
    case kNewest:
      if (role == kSortRole) return QVariant::fromValue<qlonglong>(tracker.newestReceiveTime);
      return QString::fromStdString(LocalTimeText(tracker.newestReceiveTime));
    default: return {};
  }
}

QVariant TrackerRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const std::vector<std::string> headings = TrackerTableHeading();
  if (section < 0 || section >= static_cast<int>(headings.size())) return {};
  return QString::fromStdString(headings[static_cast<size_t>(section)]);
}

void TrackerRowsModel::Reset(std::vector<TrackerRowCount> trackers) {
  // The vector may change only between these two calls: attached views and proxies drop their old
  // indexes here, which could otherwise point past the end of a shorter vector.
  beginResetModel();
  trackers_ = std::move(trackers);
  endResetModel();
}

}  // namespace norvane::app

/*
 * Feeds the report lists: the layout string gives the columns, and a deque of id and report pairs
 * gives the rows. Cell text is looked up by column index when a view asks for it, so nothing is
 * formatted in advance. Each change of the rows is enclosed in Qt's begin and end calls, which
 * attached views need to stay in step.
 */
#include "app/report_list_model.h"

#include "platform/number_text.h"
#include "protocol/split_fields.h"

namespace norvane::app {

// "Name,100" gives the heading Name and width 100; an entry without a comma gets width 0.
std::vector<ColumnSpec> ParseColumnSpec(const std::string& layout) {
  std::vector<ColumnSpec> columns;
  std::vector<std::string> entries;
  SplitFields(layout, ";", entries);
  for (const auto& entry : entries) {
    std::vector<std::string> parts;
    SplitOptions trim;
    trim.trim = true;
    SplitFields(entry, ",", parts, trim);
    if (parts.empty()) continue;
    columns.push_back({QString::fromStdString(parts[0]), parts.size() > 1 ? ParseLeadingInt(parts[1]) : 0});
  }
  return columns;
}

QString ReportColumnText(const PositionReport& r, int column) {
  // The order must match kReportColumnSpec, since the index is all that links them: 4 is latitude
  // here and Gps_lat there. Pointers save copying every string for one cell.
  const std::string* fields[] = {&r.trackerName, &r.trackerPhone, &r.receiveDate, &r.receiveTime, &r.latitude,
                                 &r.longitude,   &r.gpsDate,      &r.gpsTime,     &r.gpsStatus,   &r.altitude,
                                 &r.speed,       &r.direction,    &r.satellites,  &r.messageStatus};
  if (column < 0 || column >= static_cast<int>(std::size(fields))) return {};
  return QString::fromStdString(*fields[column]);
}

ReportListModel::ReportListModel(QObject* parent)
    : QAbstractTableModel(parent), columns_(ParseColumnSpec(kReportColumnSpec)) {}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell, and cells in a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  // ReportAt does not check the range, so the index has to belong to the current rows.
  return ReportColumnText(ReportAt(index.row()), index.column());
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
  if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].heading;
  return {};
}

ReportListModel::RowId ReportListModel::Prepend(PositionReport report) {
  beginInsertRows({}, 0, 0);
  // Ids only count up and are not reused when rows go, so an old id cannot find a newer row.
  const RowId id = nextId_++;
  rows_.emplace_front(id, std::move(report));
  endInsertRows();
  return id;
}

bool ReportListModel::RemoveId(RowId id) {
  // Prepend puts new rows in front, so older ones are met first from the end. The decrement inside
  // the test suits the unsigned index: 3 rows give 2, 1, 0, and an empty list ends at once.
  for (size_t i = rows_.size(); i-- > 0;) {
    if (rows_[i].first != id) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
    return true;
  }
  return false;
}

void ReportListModel::Reset(const std::vector<PositionReport>& reports) {
  beginResetModel();
  rows_.clear();
  // The rows get fresh ids, so ids handed out before a Reset no longer match.
  for (const auto& report : reports) rows_.emplace_back(nextId_++, report);
  endResetModel();
}

void ReportListModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

}  // namespace norvane::app

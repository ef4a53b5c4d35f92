#pragma once
// The rows of the "GPRS Data" and "Query Result" lists: one report per row,
// with the columns of the report column layout.
//
// Rows carry an id so that a live row can be found again when the intake drops
// its report from a tracker's track (the original kept the record's address).
//
// Thread contract: window thread only.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>

#include "protocol/position_report.h"

namespace norvane::app {

inline constexpr const char* kReportColumnSpec =
    "Name,100;Source_Tel,80;Local_Date,80;Local_Time,80;Gps_lat,80;Gps_lon,80;Gps_date,80;gps_time,80;"
    "gps_status,80;gps_altitude(M),60;gps_speed(km),60;gps_direciton,60;sat_number,60;HDOP,60";

struct ColumnSpec {
  QString heading;
  int widthPx = 0;
};

// "heading,width;heading,width": entries at ";", heading and width at ",".
std::vector<ColumnSpec> ParseColumnSpec(const std::string& layout);

// The text of column `column` (0..13) of a report.
QString ReportColumnText(const PositionReport& report, int column);

class ReportListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using RowId = uint64_t;

  explicit ReportListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<ColumnSpec>& columns() const { return columns_; }

  // A new first row; returns its id.
  RowId Prepend(PositionReport report);
  // Removes the row with that id, searching from the last row up; false when gone.
  bool RemoveId(RowId id);
  // Replaces all rows, in order (a query page).
  void Reset(const std::vector<PositionReport>& reports);
  void Clear();

  const PositionReport& ReportAt(int row) const { return rows_[static_cast<size_t>(row)].second; }

 private:
  std::vector<ColumnSpec> columns_;
  std::deque<std::pair<RowId, PositionReport>> rows_;
  RowId nextId_ = 1;
};

}  // namespace norvane::app

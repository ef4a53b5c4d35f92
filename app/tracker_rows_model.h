#pragma once
// The "Database" dialog's table: one tracker per row with its name, IMEI,
// rows, oldest and newest report, and the rows retention removes. Sorting
// goes through a proxy on kSortRole, which holds numbers where the text
// would sort "9" after "10".
//
// Thread contract: window thread only.
#include <vector>

#include <QAbstractTableModel>

#include "store/database_status.h"

namespace norvane::app {

class TrackerRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kSortRole = Qt::UserRole;

  explicit TrackerRowsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Reset(std::vector<TrackerRowCount> trackers);

 private:
  std::vector<TrackerRowCount> trackers_;
};

}  // namespace norvane::app

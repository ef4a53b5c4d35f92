#pragma once
// The "Query Tool" pane: the history query's fields and buttons, and the
// three counters of the shown page.
//
// Thread contract: window thread only.
#include <string>
#include <vector>

#include <QWidget>

#include "store/query_pages.h"
#include "store/query_tool.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane::app {

class QueryToolPane : public QWidget {
  Q_OBJECT
 public:
  explicit QueryToolPane(QWidget* parent = nullptr);

  // Cleared, one entry per tracker name in list order, the first selected.
  void SetTrackerNames(const std::vector<std::string>& names);
  QueryRequest Request() const;
  // Counters and the paging buttons of the shown page.
  void ShowPageState(const QueryPages& pages);
  void DisablePaging();

  QComboBox* trackerBox() { return tracker_; }
  QComboBox* typeBox() { return type_; }
  QDateTimeEdit* startEdit() { return start_; }
  QDateTimeEdit* endEdit() { return end_; }
  QLineEdit* latitudeEdit() { return latitude_; }
  QLineEdit* longitudeEdit() { return longitude_; }
  QPushButton* findButton() { return find_; }
  QPushButton* exportButton() { return export_; }
  QPushButton* deleteButton() { return delete_; }
  QPushButton* locateButton() { return locate_; }
  QPushButton* prevButton() { return prev_; }
  QPushButton* nextButton() { return next_; }
  QLabel* totalLabel() { return total_; }
  QLabel* pageNumberLabel() { return pageNumber_; }
  QLabel* pageRecordsLabel() { return pageRecords_; }

 private:
  QDateTimeEdit* start_;
  QDateTimeEdit* end_;
  QComboBox* tracker_;
  QComboBox* type_;
  QPushButton* find_;
  QPushButton* export_;
  QLineEdit* latitude_;
  QLineEdit* longitude_;
  QPushButton* locate_;
  QPushButton* delete_;
  QPushButton* prev_;
  QPushButton* next_;
  QLabel* total_;
  QLabel* pageNumber_;
  QLabel* pageRecords_;
};

}  // namespace norvane::app

#pragma once
// The "Output" pane: the tabs "GPRS Data" (live reports, newest first),
// "GPRS Log" (status lines, newest first, at most 201) and "Query Result"
// (the shown query page).
//
// Thread contract: window thread only.
#include <QTabWidget>

#include "app/report_list_model.h"

class QListWidget;
class QTableView;

namespace norvane::app {

inline constexpr int kLogLinesKept = 200;  // a line beyond this position goes before a new one comes

class OutputPane : public QTabWidget {
  Q_OBJECT
 public:
  explicit OutputPane(QWidget* parent = nullptr);

  ReportListModel& liveModel() { return live_; }
  ReportListModel& queryModel() { return query_; }
  QTableView* liveView() { return liveView_; }
  QTableView* queryView() { return queryView_; }
  QListWidget* log() { return log_; }

  void AddLogLine(const QString& line);

 signals:
  // A row was chosen (click, or selection moved with the arrow keys).
  void liveRecordChosen(const PositionReport& report);
  void queryRecordChosen(const PositionReport& report);

 private:
  QTableView* MakeView(ReportListModel& model, const char* name);

  ReportListModel live_;
  ReportListModel query_;
  QTableView* liveView_;
  QTableView* queryView_;
  QListWidget* log_;
};

}  // namespace norvane::app

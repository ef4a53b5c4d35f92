#pragma once
// "Database": where the tracking database is, how big it has grown, what the
// retention setting removes, what waits in the report journal, and the rows
// of each tracker. All of it comes from the core's status (the same lines as
// norvane-cli db status); gathering counts every tracker's rows, so it runs
// on a worker thread while the dialog says "Reading the database...".
//
// Thread contract: window thread only. The worker is joined before the
// dialog goes: closing it during a gathering waits for that gathering.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QDialog>

#include "store/database_status.h"
#include "store/position_log.h"
#include "tracking/journal_backlog_on_disk.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace norvane::app {

class TrackerRowsModel;

inline constexpr const char* kReadingDatabaseText = "Reading the database...";

class DatabaseDialog : public QDialog {
  Q_OBJECT
 public:
  // `dataSource` names the database `log` works on (for its location);
  // `journalFolder` is the report journal of this computer.
  DatabaseDialog(PositionLog& log, std::string dataSource, std::filesystem::path journalFolder,
                 QWidget* parent = nullptr);
  ~DatabaseDialog() override;

  // Gathers the facts again (ignored while a gathering runs).
  void Refresh();
  bool gathering() const { return worker_.joinable(); }

  QLabel* stateLabel() { return state_; }
  // The value shown for a summary line's label ("Size", "Journal", ...); empty when none.
  QString Fact(const QString& label) const;
  QTableView* trackerTable() { return table_; }
  QPushButton* refreshButton() { return refresh_; }

 signals:
  // A gathering ended, with the facts shown or the error.
  void gathered();

 private:
  struct Outcome {
    DatabaseStatus status;
    JournalBacklogOnDisk journal;
    std::string error;  // empty when the database could be read
  };

  void Show(const Outcome& outcome);
  void ShowFacts(const std::vector<std::string>& lines);

  PositionLog& log_;
  const std::string dataSource_;
  const std::filesystem::path journalFolder_;
  QLabel* state_;
  QFormLayout* facts_;
  TrackerRowsModel* model_;
  QSortFilterProxyModel* sorted_;
  QTableView* table_;
  QPushButton* refresh_;
  std::thread worker_;
};

}  // namespace norvane::app

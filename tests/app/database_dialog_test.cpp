// The "Database" dialog over a real SQLite database: it says it is reading,
// fills in the facts and the tracker table from the core's status, sorts the
// table by any column, gathers again on Refresh, and shows a database it
// cannot reach as an error with what to do.
#include "app/database_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include "store/connection_pool.h"
#include "store/position_log.h"
#include "store/retention_policy.h"
#include "store/users_table.h"
#include "tests/store/test_data_source.h"

namespace norvane::test {
namespace {

// The dialog gathers its facts in the background, so each test opens it, checks the reading state
// at once, and then waits for the `gathered` signal before looking at facts or rows. Reports are
// stored at chosen ages, which makes row counts, retention figures and sort orders predictable.
// The log is passed to `OpenDialog`, so the same steps also run against a data source that does
// not exist.
constexpr int kGatherWaitMs = 20000;
constexpr const char* kVanImei = "356000000000001";
constexpr const char* kBoatImei = "356000000000002";
constexpr int64_t kDay = 86400;

class DatabaseDialogTest : public ::testing::Test {
 protected:
  void StoreReports(const std::string& imei, int count, int64_t ageInDays) {
    std::vector<PositionReport> reports;
    for (int i = 0; i < count; ++i) {
      PositionReport report;
      report.imei = imei;
      // Reports of one batch lie a second apart, and the status text carries age and index, such
      // as "40/2", so no two reports of a batch are alike.
      report.receiveTimeLong = std::time(nullptr) - ageInDays * kDay + i;
      report.gpsTimeLong = report.receiveTimeLong;
      report.messageStatus = std::to_string(ageInDays) + "/" + std::to_string(i);
      reports.push_back(report);
    }
    log_.InsertBatch(reports);
  }

  std::unique_ptr<app::DatabaseDialog> OpenDialog(PositionLog& log, const std::string& dataSource) {
    auto dialog = std::make_unique<app::DatabaseDialog>(log, dataSource, database_.folder() / "journal");
    // Gathering starts in the constructor. The reading text and the disabled button are checked
    // before the event loop runs again, which happens only in the wait below.
    EXPECT_EQ(dialog->stateLabel()->text(), app::kReadingDatabaseText);
    EXPECT_FALSE(dialog->refreshButton()->isEnabled());
    WaitForGathering(*dialog);
    return dialog;
  }

  static void WaitForGathering(app::DatabaseDialog& dialog) {
    // The spy is connected before `gathering()` is asked, so a signal arriving during the wait is
    // not missed. If gathering is already over no further signal comes, and waiting would only run
    // into the timeout.
    QSignalSpy gathered(&dialog, &app::DatabaseDialog::gathered);
    if (dialog.gathering()) {
      EXPECT_TRUE(gathered.wait(kGatherWaitMs));
    }
    EXPECT_TRUE(dialog.refreshButton()->isEnabled());
  }

  static QStringList Column(QTableView* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
      // Rows are read through the view's own model, so the texts come in the order the table
      // currently shows.
      texts << table->model()->index(row, column).data().toString();
    }
    return texts;
  }

  TestDataSource database_{Backend::kSqlite};
  ConnectionPool pool_{database_.source()};
  PositionLog log_{pool_};
};

TEST_F(DatabaseDialogTest, FillsInFromTheDatabaseSortsByAnyColumnAndRefreshes) {
  TrackerRecord van;
  van.name = "Van";
  van.imei = kVanImei;
  // Only the van is stored as a user. The boat has reports but no user entry, so its name in the
  // table is empty.
  InsertUser(*pool_.Acquire(), van);
  StoreReports(kVanImei, 2, 1);
  StoreReports(kBoatImei, 3, 40);
  // With a limit of 30 days the boat's three reports, 40 days old, are due for removal and the
  // van's two, a day old, are not: 3 rows of 1 tracker.
  SaveRetentionDays(*pool_.Acquire(), 30);

  auto dialog = OpenDialog(log_, database_.source().name);
  EXPECT_EQ(dialog->windowTitle(), "Database");
  EXPECT_EQ(dialog->Fact("Database"),
            QString::fromStdString("SQLite file " + database_.databaseFile().string() + " (data source " +
                                   database_.source().name + ")"));
  EXPECT_EQ(dialog->Fact("Schema version"), "2");
  EXPECT_TRUE(dialog->Fact("Size").contains("(file ")) << dialog->Fact("Size").toStdString();
  EXPECT_FALSE(dialog->Fact("Free inside the file").isEmpty());
  EXPECT_EQ(dialog->Fact("Retention"), "keep history 30 days");
  EXPECT_EQ(dialog->Fact("Retention per tracker"), "none");
  EXPECT_EQ(dialog->Fact("Retention removes now"), "3 rows of 1 tracker");
  EXPECT_TRUE(dialog->Fact("Journal").startsWith("none in ")) << dialog->Fact("Journal").toStdString();
  EXPECT_TRUE(dialog->stateLabel()->text().startsWith("Read at ")) << dialog->stateLabel()->text().toStdString();

  QTableView* table = dialog->trackerTable();
  EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(Column(table, 1), (QStringList{kBoatImei, kVanImei})) << "most rows first";
  EXPECT_EQ(Column(table, 0), (QStringList{"", "Van"}));
  EXPECT_EQ(Column(table, 5), (QStringList{"3", "0"}));
  // The van's first report is one day old and the boat's is 40 days old, so the order turns round.
  table->sortByColumn(3, Qt::DescendingOrder);  // by first report, the latest first
  EXPECT_EQ(Column(table, 1), (QStringList{kVanImei, kBoatImei}));

  // Ten more reports bring the van to 12 rows. They show up only after Refresh, since the table
  // holds what the last gathering found.
  StoreReports(kVanImei, 10, 2);
  dialog->refreshButton()->click();
  EXPECT_EQ(dialog->stateLabel()->text(), app::kReadingDatabaseText);
  WaitForGathering(*dialog);
  table->sortByColumn(2, Qt::DescendingOrder);
  // Compared as text, "3" would stand above "12" in descending order.
  EXPECT_EQ(Column(table, 2), (QStringList{"12", "3"})) << "numbers sort as numbers";
}

TEST_F(DatabaseDialogTest, DatabaseItCannotReachIsAnErrorWithWhatToDo) {
  DataSource nowhere;
  nowhere.name = "NO_SUCH_DATA_SOURCE";
  ConnectionPool unreachable(nowhere);
  PositionLog log(unreachable);
  // A failed gathering must also end with the signal and an enabled Refresh button, because
  // `OpenDialog` waits for both.
  auto dialog = OpenDialog(log, "NO_SUCH_DATA_SOURCE");
  const QString state = dialog->stateLabel()->text();
  EXPECT_TRUE(state.startsWith("The database cannot be read: ")) << state.toStdString();
  EXPECT_TRUE(state.contains("Check that the data source NO_SUCH_DATA_SOURCE reaches the database")) << state.toStdString();
  // After a failure the fact stays empty and the table has no rows, so the error text is not mixed
  // with partial results.
  EXPECT_EQ(dialog->Fact("Database"), "");
  EXPECT_EQ(dialog->trackerTable()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace norvane::test

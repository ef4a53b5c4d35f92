// The main window over the real store and GPRS service: live reports from a
// tracker on loopback are stored, listed, drawn and alarmed; the query tool,
// the tracker management, the settings dialog and closing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

#include "app/alarm_notices.h"
#include "app/basic_setup_dialog.h"
#include "app/database_dialog.h"
#include "app/export_file_filters.h"
#include "app/gprs_tool_pane.h"
#include "app/guarded_application.h"
#include "app/live_intake.h"
#include "app/low_battery_window.h"
#include "app/map_view.h"
#include "app/output_pane.h"
#include "app/query_controller.h"
#include "app/query_tool_pane.h"
#include "app/toolbar_customize_dialog.h"
#include "app/tracker_management_dialog.h"
#include "protocol/decode_tracker_message.h"
#include "settings/settings.h"
#include "store/cg_odbc_ex.h"
#include "store/odbc_statement.h"
#include "tests/app/desktop_fixture.h"
#include "tests/gprs/fake_tracker.h"

namespace norvane::test {
namespace {

using MainWindowTest = DesktopFixture;

// Counts by having Query hand over each matching report once and dropping it. An IMEI without rows
// gives 0.
long long StoredRows(PositionLog& log, const std::string& imei) {
  long long rows = 0;
  log.Query({imei, LogTimeType::kLocalTime, 0, 2000000000}, [&](PositionReport&&) { ++rows; });
  return rows;
}

// Answered reports reach the database from the journal a moment later.
long long StoredRowsSoon(PositionLog& log, const std::string& imei, long long expected) {
  // Polls up to 600 times with 25 ms between, about 15 seconds, while the event loop keeps
  // running. Only an exact match ends it early. The last count is returned either way, so a failed
  // check shows the real number.
  long long rows = StoredRows(log, imei);
  for (int i = 0; i < 600 && rows != expected; ++i) {
    QTest::qWait(25);
    rows = StoredRows(log, imei);
  }
  return rows;
}

// Follows reports through all their stations: the answer on the socket, the live list, the
// database and the tracker's track. A report without a fix date and one from an unknown IMEI show
// where the paths part.
TEST_F(MainWindowTest, ReportsFromATrackerAreAnsweredStoredListedNewestFirstAndKeptAsTrack) {
  FakeTracker tracker(StartService());
  EXPECT_EQ(window_->serviceStatusLabel()->text(), "ON");
  for (int i = 0; i < 3; ++i) {
    // The answer is read before the next report goes out, which keeps the arrival order fixed. The
    // list and track checks below depend on that order.
    tracker.Send(Report(kCarImei, 2, "270608", 1.0 + i));
    EXPECT_EQ(tracker.Receive(5), "$OK!\n");  // a KV-310
  }
  tracker.Send(Report(kCarImei, 2, "000000", 9.0));  // no fix date: stored and listed, no track point
  EXPECT_EQ(tracker.Receive(5), "$OK!\n");
  // A second connection to the service already running, so the port is asked from it. This IMEI is
  // not in the registry: its report must not add a fifth row or a stored one.
  FakeTracker stranger(static_cast<uint16_t>(window_->gprs().Port()));
  stranger.Send(Report("111111111111111", 2, "270608", 1.0));

  app::ReportListModel& live = window_->output().liveModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return live.rowCount() == 4; }, kWaitMs));
  // The undated report came last, so it is row 0. Row 1 is then the third dated one, sent with 3.0
  // minutes.
  EXPECT_EQ(live.ReportAt(0).gpsDate, "0000/00/00");
  EXPECT_EQ(live.ReportAt(1).latitude, "25.05000");  // 3 minutes north of 25 degrees
  EXPECT_EQ(live.ReportAt(0).trackerName, "Car1");
  EXPECT_EQ(StoredRowsSoon(log_, kCarImei, 4), 4);
  EXPECT_EQ(StoredRows(log_, "111111111111111"), 0);
  // Three of the four stored reports: the one without a fix date is left out of the track.
  EXPECT_EQ(registry_.FindByImei(kCarImei)->track.reports.size(), 3u);
  EXPECT_FALSE(window_->output().log()->count() == 0);  // raw lines and connection events
}

// Sends three reports more than the track holds, so the list and the track must both drop 104 -
// 101 = 3, while the database keeps all 104.
TEST_F(MainWindowTest, TrackKeeps101PointsAndItsDroppedPointsLeaveTheList) {
  FakeTracker tracker(StartService());
  constexpr int kReports = 104;
  for (int i = 0; i < kReports; ++i) {
    tracker.Send(Report(kBikeImei, 2, "270608", 0.01 * i));
    // This model's answer has no line end, so four bytes are read, not the five of the other
    // tracker. Waiting for a fifth would hold the loop up.
    ASSERT_EQ(tracker.Receive(4), "$OK!") << i;  // a KV-220-GPRS
  }
  app::LiveIntake& intake = window_->intake();
  // shownCount goes on counting after rows have been dropped. The row count could not serve as the
  // signal, since it already stands at 101 before the last reports are in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return intake.shownCount() == kReports; }, kWaitMs));
  EXPECT_EQ(window_->output().liveModel().rowCount(), 101);
  EXPECT_EQ(registry_.FindByImei(kBikeImei)->track.reports.size(), 101u);
  EXPECT_EQ(StoredRowsSoon(log_, kBikeImei, kReports), kReports);
  // The oldest listed row is the oldest kept point.
  const auto& live = window_->output().liveModel();
  // The list runs newest first and the track oldest first, so the last row is compared with the
  // front of the track.
  EXPECT_EQ(live.ReportAt(live.rowCount() - 1).latitude, registry_.FindByImei(kBikeImei)->track.reports.front().latitude);
}

// Rows without a fix have a limit of their own, apart from the track's. A tracker that has lost
// its fix neither fills the list without end nor pushes out its track points.
TEST_F(MainWindowTest, RowsWithoutAFixKeepTheNewest101PerTrackerBesideTheTrack) {
  FakeTracker tracker(StartService());
  constexpr int kUnfixed = 104;
  for (int i = 0; i < kUnfixed; ++i) {
    tracker.Send(Report(kBikeImei, 2, "000000", 0.01 * i));
    ASSERT_EQ(tracker.Receive(4), "$OK!") << i;
  }
  tracker.Send(Report(kBikeImei, 2, "270608", 5.0));
  ASSERT_EQ(tracker.Receive(4), "$OK!");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->intake().shownCount() == kUnfixed + 1; }, kWaitMs));
  const auto& live = window_->output().liveModel();
  ASSERT_EQ(live.rowCount(), 102);  // 101 without a fix and the one track point
  EXPECT_EQ(live.ReportAt(0).gpsDate, "2008/06/27");
  // The expected text comes from decoding the same report again, so it is rounded exactly like the
  // listed one and no latitude has to be worked out by hand.
  const auto latitudeOf = [](int i) { return DecodeTrackerMessage(Report(kBikeImei, 2, "000000", 0.01 * i), 8)->latitude; };
  // Row 0 is the report with a fix, so row 1 is the newest without one, i = 103. Row 101 below is
  // i = 3, which means 0, 1 and 2 were dropped.
  EXPECT_EQ(live.ReportAt(1).latitude, latitudeOf(kUnfixed - 1));
  EXPECT_EQ(live.ReportAt(101).latitude, latitudeOf(kUnfixed - 101));  // the three oldest left the list
  EXPECT_EQ(StoredRowsSoon(log_, kBikeImei, kUnfixed + 1), kUnfixed + 1);  // every report is stored all the same
}

TEST_F(MainWindowTest, LiveTrackIsDrawnOnTheMapWhenShown) {
  QSignalSpy started(&window_->map(), &app::MapView::mapStarted);
  ASSERT_TRUE(started.wait(kWaitMs));
  // Ticked before the first report arrives, so the points reach the map on the live path.
  window_->gprsTool().showTrackBox()->setChecked(true);
  FakeTracker tracker(StartService());
  for (int i = 0; i < 3; ++i) {
    tracker.Send(Report(kCarImei, 2, "270608", 1.0 + i));
    ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->intake().shownCount() == 3; }, kWaitMs));
  // Live points are drawn in batches: ask the page until the third point is there.
  QJsonObject track;
  // Each round asks the page afresh, as an answer only shows the state at that moment. The round
  // fails on a missing answer or fewer than three dots, and qWaitFor then tries again until its
  // own limit.
  const bool drawn = QTest::qWaitFor([&] {
    std::optional<QString> state;
    bool done = false;
    // The callback writes to locals of this round by reference. Its time limit is half of the wait
    // below, so the answer is due before those locals go out of scope.
    window_->map().bridge().CallForResult("NorvaneTestState", {}, kWaitMs / 2, [&](std::optional<QString> answer) {
      state = answer;
      done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs) || !state) return false;
    // A tracker or key missing from the JSON gives an empty object, not an error, so an undrawn
    // track counts as zero dots and the polling goes on.
    track = QJsonDocument::fromJson(state->toUtf8()).object()["tracks"].toObject()[kCarImei].toObject();
    return track["dots"].toArray().size() == 3;
  }, kWaitMs);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(track["dots"].toArray().size(), 3);
  EXPECT_EQ(track["line"].toArray().size(), 3);
  EXPECT_EQ(track["colour"].toString(), "#FF0000");  // first tracker in the list
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join('|').toStdString();
}

// Report code 4 leads to the geofence popup and code 5 to a low battery window. The popup is
// checked for text, time and readable letters, the windows for one per tracker.
TEST_F(MainWindowTest, AlarmsRaiseTheGeofenceNoticeAndOneLowBatteryWindowPerTracker) {
  FakeTracker tracker(StartService());
  tracker.Send(Report(kCarImei, 4, "270608", 1.0));
  ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->alarms().lastPopup() != nullptr; }, kWaitMs));
  // The latitude is 25 degrees and 1.0 minute, 25 + 1/60 = 25.01667. The spaces and line breaks
  // are part of the expected text.
  EXPECT_EQ(window_->alarms().lastPopup()->text(),
            "Geofence Alarm \n Tracker: Car1   \n Date: 2008/06/27:12:09:12 \n Coordinate: 25.01667:121.50206");
  EXPECT_EQ(window_->alarms().lastPopup()->displayMs(), 10000);
  // "Impact" may resolve to a dingbat font (the URW fonts that scripts/setup installs do that):
  // the popup must draw letters, about as wide as the same text in the system's bold sans.
  const QFont popupFont = window_->alarms().lastPopup()->font();
  const auto scripts = QFontDatabase::writingSystems(QFontInfo(popupFont).family());
  EXPECT_TRUE(scripts.contains(QFontDatabase::Latin) && !scripts.contains(QFontDatabase::Symbol))
      << QFontInfo(popupFont).family().toStdString();
  // The system font is brought to the popup's size and to bold, so the ratio compares letter
  // shapes alone. The range leaves room for a narrow or wide face but not for symbols.
  QFont sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  sans.setPointSizeF(popupFont.pointSizeF());
  sans.setBold(true);
  const double widthRatio = static_cast<double>(QFontMetrics(popupFont).horizontalAdvance("Geofence Alarm Tracker")) /
                            QFontMetrics(sans).horizontalAdvance("Geofence Alarm Tracker");
  EXPECT_GT(widthRatio, 0.7);
  EXPECT_LT(widthRatio, 1.4);

  // Two alarms from the same tracker at different places: the second must update the open window,
  // whose latitude goes to 25 + 3/60 = 25.05000.
  for (double minutes : {2.0, 3.0}) {
    tracker.Send(Report(kCarImei, 5, "270608", minutes));
    ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  }
  FakeTracker bike(static_cast<uint16_t>(window_->gprs().Port()));
  bike.Send(Report(kBikeImei, 5, "270608", 4.0));
  ASSERT_EQ(bike.Receive(4), "$OK!");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->alarms().LowBatteryWindows().size() == 2; }, kWaitMs));
  // The wait above ends as soon as two windows exist. This pause gives a wrongly opened third one
  // time to appear before the count is checked again.
  QTest::qWait(200);
  const auto windows = window_->alarms().LowBatteryWindows();
  ASSERT_EQ(windows.size(), 2u);
  // The windows are listed in the order in which their trackers first raised the alarm.
  EXPECT_EQ(windows[0]->trackerText(), "Car1");
  EXPECT_EQ(windows[0]->coordinateText(), "25.05000 : 121.50206");  // updated by the second alarm
  EXPECT_EQ(windows[1]->imei(), kBikeImei);
}

// Runs one query pane through its whole use. The notices pile up in order, so indexes 0, 1 and 2
// below stand for the first export, the empty search and the KML export.
TEST_F(MainWindowTest, QueryFindsPagesExportsAndDeletes) {
  QSignalSpy started(&window_->map(), &app::MapView::mapStarted);
  ASSERT_TRUE(started.wait(kWaitMs));  // query pages are drawn on the map
  FakeTracker tracker(StartService());
  for (int i = 0; i < 3; ++i) {
    tracker.Send(Report(kCarImei, 2, "270608", 1.0 + i));
    ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  }
  // The query reads the database, which lags behind the answers. Searching sooner could find fewer
  // than three rows.
  ASSERT_EQ(StoredRowsSoon(log_, kCarImei, 3), 3);
  app::QueryToolPane& pane = window_->queryTool();
  app::QueryController& query = window_->query();
  query.Export();
  EXPECT_EQ(notices_.messages.value(0), "No data for export");

  pane.typeBox()->setCurrentIndex(1);  // "Local Time": arrival times
  // The reports carry a GPS date in June 2008 but arrived just now. An hour either side of the
  // present therefore finds them by arrival time and would miss them by GPS date.
  pane.startEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
  pane.endEdit()->setDateTime(QDateTime::currentDateTime().addSecs(3600));
  // This tracker is registered but has sent nothing, so the same time range must come back empty.
  pane.trackerBox()->setCurrentText("Bike");
  query.Find();
  EXPECT_EQ(notices_.messages.value(1), "No data found");
  pane.trackerBox()->setCurrentText("Car1");
  query.Find();
  EXPECT_EQ(pane.totalLabel()->text(), "3");
  EXPECT_EQ(pane.pageNumberLabel()->text(), "1/1");
  EXPECT_EQ(pane.pageRecordsLabel()->text(), "3");
  // Three rows fit on one page, so there is nowhere to go in either direction.
  EXPECT_FALSE(pane.prevButton()->isEnabled());
  EXPECT_FALSE(pane.nextButton()->isEnabled());
  ASSERT_EQ(window_->output().queryModel().rowCount(), 3);
  // Query results run the opposite way from the live list: row 0 is the first report sent, at 1.0
  // minute.
  EXPECT_EQ(window_->output().queryModel().ReportAt(0).latitude, "25.01667");  // oldest first

  TempDir out;
  // The path has no extension. The export has to add the one of the chosen format, as the file
  // checks show.
  const QString chosen = QString::fromStdString((out / "track").string());
  // The prompt stands in for the save dialog, which would otherwise wait for a user. A plain path,
  // with no format given, exports KML.
  query.SetSavePathPrompt([&] { return chosen; });
  query.Export();
  EXPECT_EQ(notices_.messages.value(2), "Export KML file OK !");
  EXPECT_TRUE(std::filesystem::exists(out / "track.kml"));
  // The save dialog's other filters choose the other formats.
  const struct {
    const char* filter;
    const char* message;
    const char* file;
  } formats[] = {{"GPX FILE (*.GPX *.gpx)", "Export GPX file OK !", "track.gpx"},
                 {"CSV FILE (*.CSV *.csv)", "Export CSV file OK !", "track.csv"}};
  for (const auto& format : formats) {
    // The lambda refers to the loop's current format, so it must be used within the same round, as
    // Export does here.
    query.SetSavePathPrompt([&] {
      return app::QueryController::ExportTarget(chosen, app::ExportFormatOfFilter(QString::fromLatin1(format.filter)));
    });
    query.Export();
    EXPECT_EQ(notices_.messages.last(), format.message);
    EXPECT_TRUE(std::filesystem::exists(out / format.file)) << format.file;
  }

  // With the answer no, the rows must still be in the database. With yes they go from the database
  // and from the shown page.
  notices_.answerYes = false;
  query.Delete();
  EXPECT_EQ(notices_.questions.value(0), "Delete all the selected data");
  EXPECT_EQ(StoredRows(log_, kCarImei), 3);
  notices_.answerYes = true;
  query.Delete();
  EXPECT_EQ(StoredRows(log_, kCarImei), 0);
  EXPECT_EQ(window_->output().queryModel().rowCount(), 0);
}

TEST(ExportFileFiltersTest, KmlComesFirstAndEachFilterChoosesItsFormat) {
  // Qt separates the filters of a file dialog with two semicolons, and the dialog hands back one
  // of the parts. Each part must therefore lead to its format by itself.
  const QStringList filters = app::ExportFileFilters().split(QStringLiteral(";;"));
  ASSERT_EQ(filters.size(), 3);
  EXPECT_EQ(filters[0], "KML FILE (*.KML *.kml)");  // what the dialog opens on, as before
  const ExportFormat expected[] = {ExportFormat::kKml, ExportFormat::kGpx, ExportFormat::kCsv};
  for (int i = 0; i < filters.size(); ++i) EXPECT_EQ(app::ExportFormatOfFilter(filters[i]), expected[i]) << i;
  // A dialog may return no filter at all. That falls back to KML, the first in the list.
  EXPECT_EQ(app::ExportFormatOfFilter(QString()), ExportFormat::kKml);
}

TEST_F(MainWindowTest, LocateChecksTheCoordinate) {
  app::QueryToolPane& pane = window_->queryTool();
  // Latitudes end at 90, so 95 is refused although the longitude is valid.
  pane.latitudeEdit()->setText("95");
  pane.longitudeEdit()->setText("10");
  window_->query().Locate();
  EXPECT_EQ(notices_.messages.value(0), "Incorrect coordinate");
  pane.latitudeEdit()->clear();
  window_->query().Locate();
  // The count still includes the notice from the first attempt. A second one would mean that an
  // empty field is treated as a wrong coordinate.
  EXPECT_EQ(notices_.messages.size(), 1);  // an empty field does nothing
}

// Each tracker is a top-level row with its details below, the IMEI first and the model third. The
// second half clicks the status label through its cases: refused, confirmed and not running.
TEST_F(MainWindowTest, TreeListsTrackersWithModelAndTheStatusPaneStopsTheServiceOnYes) {
  QTreeWidget* tree = window_->gprsTool().tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Car1(KV-310)");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Bike(KV-220-GPRS)");
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), kBikeImei);
  EXPECT_EQ(tree->topLevelItem(1)->child(2)->text(0), "VenTrix KV-220-GPRS");
  EXPECT_EQ(window_->queryTool().trackerBox()->count(), 2);

  StartService();
  notices_.answerYes = false;
  // While the service runs, a click asks first, and only yes stops it. A slip of the mouse must
  // not cut the trackers off.
  QTest::mouseClick(window_->serviceStatusLabel(), Qt::LeftButton);
  EXPECT_EQ(notices_.questions.value(0), "Stop GPRS service");
  EXPECT_TRUE(window_->gprs().IsRunning());
  notices_.answerYes = true;
  QTest::mouseClick(window_->serviceStatusLabel(), Qt::LeftButton);
  EXPECT_FALSE(window_->gprs().IsRunning());
  EXPECT_EQ(window_->serviceStatusLabel()->text(), "OFF");
  QTest::mouseClick(window_->serviceStatusLabel(), Qt::LeftButton);  // not running: starts
  EXPECT_TRUE(window_->gprs().IsRunning());
}

TEST_F(MainWindowTest, EveryMenuCommandIsThere) {
  QStringList commands;
  // Commands are gathered as menu/entry with their access keys, so an entry in the wrong menu or
  // with another key fails. Entries beyond the expected ones are allowed.
  for (QAction* menu : window_->menuBar()->actions()) {
    for (QAction* action : menu->menu()->actions()) {
      if (!action->isSeparator()) commands << menu->text() + "/" + action->text();
    }
  }
  for (const char* expected : {"&File/&Basic Setup", "&File/E&xit", "&View/&Status Bar", "&View/Toolbar",
                               "Management/Tracker Management", "Management/KV-310 Setup", "Management/KV-220 Setup",
                               "Management/Update KV-310 Firmware", "Management/KV-310 EPO Upload",
                               "Management/Database...",
                               "Skype/Send Command by Skype", "GPRS Service/Start GPRS Service",
                               "GPRS Service/Stop GPRS Service", "&Help/&About Norvane..."}) {
    EXPECT_TRUE(commands.contains(expected)) << expected;
  }
  EXPECT_EQ(window_->windowTitle(), "Norvane");
}

TEST_F(MainWindowTest, DatabaseCommandShowsTheWindowsOwnDatabase) {
  QAction* command = nullptr;
  for (QAction* action : window_->toolbarCommands()) {
    if (action->text() == "Database...") command = action;
  }
  ASSERT_NE(command, nullptr);
  command->trigger();
  auto* dialog = window_->findChild<app::DatabaseDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  QSignalSpy gathered(dialog, &app::DatabaseDialog::gathered);
  // Gathering may have ended before the spy was made. Waiting for the signal then would run into
  // the time limit, so the state is asked first.
  if (dialog->gathering()) {
    ASSERT_TRUE(gathered.wait(kWaitMs));
  }
  // The name and the file are those of the fixture's own database, which proves that the dialog
  // describes the one the window uses and not some default source.
  EXPECT_EQ(dialog->Fact("Database").toStdString(),
            "SQLite file " + database_.databaseFile().string() + " (data source " + database_.source().name + ")");
  EXPECT_EQ(dialog->Fact("Position log"), "no rows");
  dialog->close();
}

// Keeps the order of the actions, so comparing two results checks the toolbar's order as well as
// its content.
QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts.append(action->text());
  return texts;
}

TEST_F(MainWindowTest, ToolbarShowsTheCommandsTickedInCustomizeAlsoAfterARestart) {
  QSignalSpy started(&window_->map(), &app::MapView::mapStarted);
  ASSERT_TRUE(started.wait(kWaitMs));
  EXPECT_EQ(Texts(window_->toolbar()->actions()),
            (QStringList{"Tracker Management", "Start GPRS Service", "Stop GPRS Service"}));
  // Qt passes ownership of this menu to the caller, hence the unique_ptr.
  std::unique_ptr<QMenu> popup(window_->createPopupMenu());
  EXPECT_EQ(popup->actions().last()->text(), "Customize...");

  // The dialog gets all commands and those now on the toolbar: the first list makes the rows, the
  // second the ticks.
  app::ToolbarCustomizeDialog dialog(window_->toolbarCommands(), window_->toolbar()->actions());
  ASSERT_EQ(dialog.list()->count(), window_->toolbarCommands().size());
  // Gives null for an unknown name. Only the first use is asserted, so a changed command text at
  // the later calls would end in a null access.
  const auto row = [&](const QString& name) {
    const auto found = dialog.list()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  };
  ASSERT_NE(row("Basic Setup"), nullptr);  // shown without its access-key "&"
  EXPECT_EQ(row("Basic Setup")->checkState(), Qt::Unchecked);
  EXPECT_EQ(row("Stop GPRS Service")->checkState(), Qt::Checked);
  row("Stop GPRS Service")->setCheckState(Qt::Unchecked);
  row("KV-310 Setup")->setCheckState(Qt::Checked);
  // Nothing changes on the toolbar until the dialog's choice is passed on here.
  window_->ShowOnToolbar(dialog.chosen());
  const QStringList chosen{"Tracker Management", "KV-310 Setup", "Start GPRS Service"};  // menu order
  EXPECT_EQ(Texts(window_->toolbar()->actions()), chosen);

  window_->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, kWaitMs));
  app::MainWindow restarted(app::MainWindowParts{settings_, registry_, log_, app::TemplateFolder(), &notices_});
  EXPECT_EQ(Texts(restarted.toolbar()->actions()), chosen);
}

// The editing form is replaced by a function that returns whatever entered holds at that moment.
// Setting entered before each call decides what the user would have typed.
TEST_F(MainWindowTest, TrackerManagementRefusesDuplicatesAndAsksBeforeDeleting) {
  std::optional<TrackerRecord> entered;
  app::TrackerManagementDialog dialog(registry_, [&](const TrackerRecord&) { return entered; }, notices_);
  ASSERT_EQ(dialog.list()->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.list()->headerItem()->text(3), "IMEI");
  EXPECT_EQ(dialog.list()->topLevelItem(0)->text(1), "+886");

  entered = registry_.FindByImei(kCarImei);
  // The name is new and only the IMEI repeats, so one of the two is enough to refuse the record.
  entered->name = "Other";  // same IMEI
  dialog.NewTracker();
  EXPECT_EQ(notices_.messages.value(0), "Duplicate IMEI or tracker name is not allowed.");
  EXPECT_EQ(registry_.Size(), 2u);

  dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
  // An edited tracker always finds itself in the registry. The duplicate check has to leave out
  // the record being edited, or a change of icon alone would be refused.
  entered = registry_.FindByImei(kCarImei);  // unchanged name and IMEI pass the check
  entered->icon = 5;
  dialog.EditSelected();
  EXPECT_TRUE(dialog.iconChanged());
  EXPECT_EQ(registry_.FindByImei(kCarImei)->icon, 5);

  dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
  notices_.answerYes = false;
  dialog.DeleteSelected();
  EXPECT_EQ(notices_.questions.value(0), "Delete Tracker  Bike");
  EXPECT_EQ(registry_.Size(), 2u);
  notices_.answerYes = true;
  dialog.DeleteSelected();
  EXPECT_EQ(registry_.Size(), 1u);
  // Reading the table again separates a real deletion from one that only took the tracker out of
  // memory.
  registry_.Load();
  EXPECT_EQ(registry_.Size(), 1u);  // gone from the table too
  EXPECT_EQ(dialog.list()->topLevelItemCount(), 1);
}

// A start while running stops first: a port changed in the setup takes effect.
TEST_F(MainWindowTest, StartingARunningServiceListensOnTheNewPort) {
  const uint16_t first = StartService();
  // Port 0 lets the system choose. The first service still holds its own port meanwhile, so the
  // two numbers differ. The probe has to close before the service can listen there.
  QTcpServer probe;  // a free port for the second start
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const uint16_t second = probe.serverPort();
  probe.close();
  // The running window must see this change, so the test relies on the window working with the
  // fixture's settings, not with values fixed when it was built.
  settings_.port = second;
  window_->StartGprsService();
  EXPECT_EQ(window_->gprs().Port(), second);
  for (QLabel* label : window_->statusBar()->findChildren<QLabel*>()) {
    if (label->toolTip() == "GPRS service listen port number") {
      EXPECT_EQ(label->text(), QString::number(second));
    }
  }
  QTcpSocket old;
  // A refused connection on loopback returns early; the two seconds are only the upper limit.
  old.connectToHost(QHostAddress::LocalHost, first);
  EXPECT_FALSE(old.waitForConnected(2000)) << "the old port no longer listens";
  QTcpSocket fresh;
  fresh.connectToHost(QHostAddress::LocalHost, second);
  EXPECT_TRUE(fresh.waitForConnected(kWaitMs));
}

// An unattended centre keeps taking reports when its map page is missing.
TEST_F(MainWindowTest, AutoStartRunsWithoutAMapPage) {
  // An empty folder takes the place of the templates, so the window finds no map page.
  TempDir noTemplates;
  // A changed copy, so the automatic start applies to this test's own window and not to the
  // fixture's.
  Settings settings = settings_;
  settings.autoGprs = true;
  app::MainWindow window({settings, registry_, log_, noTemplates.path().string(), &notices_});
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.gprs().IsRunning(); }, kWaitMs));
  EXPECT_EQ(notices_.messages.value(0), "Google Map file is not found, please reinstall Norvane.");
  // This window is never closed by a user action, so the service is stopped by hand before the
  // window goes.
  window.gprs().Stop();
}

// Another program holds the database's write lock past the busy time-out.
TEST_F(MainWindowTest, ATrackerChangeTheLockedDatabaseRefusesIsShownAndTheListStays) {
  OdbcConnection holder;
  holder.Connect(database_.source().name, "", "");
  holder.BeginTransaction();
  // SQLite takes its write lock at the first write, not when a transaction opens. Setting each
  // name to itself gets the lock without changing any data.
  holder.CreateStatement()->Execute("update users set name = name");

  std::optional<TrackerRecord> entered = TrackerRecord{};
  // The name and the IMEI are both new, so the duplicate check lets the record through and the
  // refusal can only come from the database.
  entered->name = "Van";
  entered->imei = "358899001234569";
  app::TrackerManagementDialog dialog(registry_, [&](const TrackerRecord&) { return entered; }, notices_);
  dialog.NewTracker();
  ASSERT_EQ(notices_.messages.size(), 1);
  EXPECT_TRUE(notices_.messages[0].startsWith("The database did not take the change:\n")) << notices_.messages[0].toStdString();
  EXPECT_TRUE(notices_.messages[0].contains("locked")) << notices_.messages[0].toStdString();
  // The registry in memory must not run ahead of the table: after the failed write both it and the
  // list still show two trackers.
  EXPECT_EQ(registry_.Size(), 2u);
  EXPECT_EQ(dialog.list()->topLevelItemCount(), 2);
  EXPECT_FALSE(dialog.changed());

  // Ends the transaction and with it the lock. The record in entered is still the same, so the
  // second attempt differs only in the free database.
  holder.Rollback();
  dialog.NewTracker();
  EXPECT_EQ(registry_.Size(), 3u) << "the same change goes through once the database is free";
}

// Whatever a slot lets escape is shown, and the program goes on.
TEST_F(MainWindowTest, AnExceptionEscapingASlotIsShownAndTheWindowGoesOn) {
  // The cast holds only because the test program's application object is expected to be a
  // GuardedApplication; with another type it would be undefined behaviour.
  auto& application = static_cast<app::GuardedApplication&>(*QCoreApplication::instance());
  QStringList shown;
  application.SetFailureNotice([&](const QString& text) { shown << text; });
  // Queued, so the exception is thrown while the event loop delivers the call, as from a real
  // slot. A direct call would throw into the test itself.
  QMetaObject::invokeMethod(
      window_.get(), [] { throw CGOdbcEx(CGOdbcEx::kOdbcFailure, 5, "database is locked"); }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  // The failing notice is back in place before the first assertion. An early return would
  // otherwise leave a handler that refers to the local list after it is gone.
  application.SetFailureNotice([](const QString& text) { ADD_FAILURE() << "escaped a slot: " << text.toStdString(); });
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("The last action did not complete:\ndatabase is locked\n")) << shown[0].toStdString();
  EXPECT_TRUE(window_->isVisible());
  const uint16_t port = StartService();
  EXPECT_GT(port, 0) << "the program still works";
}

TEST_F(MainWindowTest, BasicSetupNeedsAPrefixAndTakesTheValues) {
  app::BasicSetupDialog dialog(settings_, {}, notices_);
  EXPECT_EQ(dialog.timeZoneBox()->currentText(), "+8");
  // From -12 to +13 makes 26 zones with zero among them, and the empty item is the 27th.
  EXPECT_EQ(dialog.timeZoneBox()->count(), 27);  // -12..+13 and the empty item
  // Without the leading plus the text does not count as a prefix. The dialog then stays unaccepted
  // and can be filled in again.
  dialog.prefixButton()->setText("886");
  dialog.accept();
  EXPECT_EQ(notices_.messages.value(0), "Must select country/area code");
  EXPECT_NE(dialog.QDialog::result(), QDialog::Accepted);

  dialog.prefixButton()->setText("+49");
  dialog.timeZoneBox()->setCurrentText("-5");
  dialog.portBox()->setValue(4321);
  dialog.mapSourceBox()->setCurrentIndex(1);
  dialog.autoGprsBox()->setChecked(true);
  EXPECT_FALSE(dialog.consoleModeBox()->isChecked());
  dialog.consoleModeBox()->setChecked(true);
  // The same dialog is accepted a second time, so its notice is at index 1, after the refused
  // prefix.
  dialog.accept();
  EXPECT_EQ(notices_.messages.value(1), "Please restart Norvane to take effect.");
  EXPECT_EQ(dialog.values().timeZone, -5);
  EXPECT_EQ(dialog.values().telPrefix, "+49");
  EXPECT_EQ(dialog.values().port, 4321);
  EXPECT_EQ(dialog.values().mapSource, 1);
  EXPECT_TRUE(dialog.values().autoGprs);
  EXPECT_TRUE(dialog.values().consoleMode);
  // Zero carries a plus sign as well, so the text has a sign for every zone.
  EXPECT_EQ(app::TimeZoneText(0), "+0");
  EXPECT_EQ(app::TimeZoneText(-12), "-12");
}

// Closing takes the view from the map page, stops the service and writes the settings, so the map
// has to be running before the view can be moved.
TEST_F(MainWindowTest, ClosingTakesTheMapViewIntoTheSavedSettings) {
  QSignalSpy started(&window_->map(), &app::MapView::mapStarted);
  ASSERT_TRUE(started.wait(kWaitMs));
  StartService();
  window_->map().bridge().Call("ZoomTo", {"48.5", "11.25", "9"});
  window_->close();
  // The window may stay open after close() returns, so the saved values are read only once it has
  // gone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, kWaitMs));
  EXPECT_FALSE(window_->gprs().IsRunning());
  // Loaded afresh from storage, so the values prove what was written and not what the window held
  // in memory. The coordinates come back with six decimals, 48.5 as 48.500000.
  const Settings saved = LoadSettings();
  EXPECT_EQ(saved.googleMapLat, "48.500000");
  EXPECT_EQ(saved.googleMapLon, "11.250000");
  EXPECT_EQ(saved.googleScale, "9");
}

}  // namespace
}  // namespace norvane::test

// The window in console mode runs no GPRS service: it shows in its report
// list what a real norvane-server on its database takes, and says in the
// status bar which server it follows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/desktop_gprs_service.h"
#include "app/live_intake.h"
#include "app/output_pane.h"
#include "tests/app/desktop_fixture.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/support/server_process.h"
#include "tracking/console_follower.h"

namespace norvane::test {
namespace {

using ConsoleWindowTest = DesktopFixture;

TEST_F(ConsoleWindowTest, ShowsTheReportOfARealServerAndTheServerItFollows) {
  StartService();
  // Switched to a console (as Basic Setup does): the service stops, the following starts.
  settings_.consoleMode = true;
  window_->StartGprsService();
  EXPECT_TRUE(window_->gprs().IsFollowing());
  EXPECT_FALSE(window_->gprs().IsRunning()) << "a console runs no GPRS service";

  ServerProcess server(NORVANE_SERVER_PATH,
                       {{"--dsn", database_.source().name, "--node", "node-a"}, {"ODBCINI=" + UseTestOdbcIni()}});
  ASSERT_TRUE(server.started()) << server.Stderr();
  const QLabel* status = window_->consoleStatusLabel();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return status->isVisible() && status->text() == QString::fromLatin1(kFollowingText) + ": node-a"; },
      kWaitMs))
      << status->text().toStdString();
  EXPECT_EQ(status->textFormat(), Qt::PlainText) << "its texts carry database errors";

  FakeTracker tracker(server.port());
  tracker.Send(Report(kBikeImei, 1, "010126", 2.5));
  ASSERT_EQ(tracker.Receive(4), "$OK!") << server.Stderr();
  const app::ReportListModel& live = window_->output().liveModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return live.rowCount() == 1; }, kWaitMs)) << server.Stderr();
  EXPECT_EQ(live.ReportAt(0).imei, kBikeImei);
  EXPECT_EQ(live.ReportAt(0).trackerName, "Bike");

  window_->StopGprsService();
  EXPECT_FALSE(window_->gprs().IsFollowing());
  EXPECT_NE(status->text(), QString::fromLatin1(kFollowingText) + ": node-a");
  EXPECT_EQ(server.StopWithin(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace norvane::test

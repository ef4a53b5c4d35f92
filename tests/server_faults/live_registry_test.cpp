// A running norvane-server answers a tracker that another program registered
// after it started (norvane-cli, the desktop, another node), and stops
// answering one removed meanwhile, without a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "store/connection_pool.h"
#include "store/tracker_registry.h"
#include "tests/server_faults/fault_checks.h"
#include "tests/server_faults/reporting_fleet.h"
#include "tests/support/server_process.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

class LiveRegistryTest : public ::testing::TestWithParam<Backend> {};

TEST_P(LiveRegistryTest, TrackerRegisteredWhileTheServerRunsIsAnswered) {
  if (const auto reason = BackendSkipReason(GetParam())) GTEST_SKIP() << *reason;
  const Deployment deployment(GetParam(), 0);
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  const std::string imei = "358100000000001";
  // Unregistered, its reports go unanswered and it re-dials after each second without an answer.
  ReportingFleet fleet(server.port(), {{imei, false}}, 1s);
  EXPECT_FALSE(fleet.WaitForMoreAcknowledged(1, 2s)) << "an unregistered tracker was answered";

  ConnectionPool pool(deployment.data().source());  // another program, as norvane-cli
  TrackerRegistry registry(pool);
  registry.Load();
  TrackerRecord record;
  record.imei = imei;
  record.name = "late";
  record.trackerType = kTrackerKv220Gprs;
  ASSERT_TRUE(registry.Add(record).ok);
  EXPECT_TRUE(fleet.WaitForMoreAcknowledged(1, 20s)) << LogExcerpt(server.Stderr());
  // The log thread writes the line; the answer may reach the tracker first.
  EXPECT_TRUE(server.WaitForStderr("The tracker list changed in the database: 1 tracker")) << LogExcerpt(server.Stderr());

  ASSERT_TRUE(registry.Remove(imei).ok);
  ASSERT_TRUE(server.WaitForStderr("The tracker list changed in the database: 0 trackers"));
  std::this_thread::sleep_for(500ms);  // an answer already on its way when the list changed
  EXPECT_FALSE(fleet.WaitForMoreAcknowledged(1, 3s)) << "a removed tracker was still answered";
  fleet.Stop();
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());
}

std::string BackendTestName(const ::testing::TestParamInfo<Backend>& backend) { return BackendName(backend.param); }

INSTANTIATE_TEST_SUITE_P(Backends, LiveRegistryTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendTestName);

}  // namespace
}  // namespace norvane::test

// norvane-server through a PostgreSQL outage: the database server stops (a
// fast shutdown cuts every session) for 30 s while the trackers keep
// reporting, then starts again on the same port. The database server is this
// test's own, so that the outage harms no other test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server_faults/fault_checks.h"
#include "tests/server_faults/reporting_fleet.h"
#include "tests/support/program_run.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

// A PostgreSQL server of this test alone, so that stopping it harms no other test.
class PrivatePostgres {
 public:
  PrivatePostgres() : port_(FreeLoopbackPort()) {
    // The server runs as user postgres, which must reach its folder.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    started_ = Script({"start", (dir_ / "pg").string(), std::to_string(port_)});
  }
  ~PrivatePostgres() { Script({"stop", (dir_ / "pg").string()}); }
  bool started() const { return started_; }
  uint16_t port() const { return port_; }
  bool Pause() { return Script({"pause", (dir_ / "pg").string()}); }
  bool Resume() { return Script({"resume", (dir_ / "pg").string(), std::to_string(port_)}); }

 private:
  static bool Script(const std::vector<std::string>& args) {
    std::vector<std::string> command = {NORVANE_POSTGRES_SERVER_SCRIPT};
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command).exitCode == 0;
  }
  TempDir dir_;
  uint16_t port_;
  bool started_ = false;
};

bool PostgresInstalled() { return std::filesystem::exists("/usr/lib/postgresql"); }

TEST(ServerPostgresOutageTest, StopOf30SecondsLosesNoAcknowledgedReport) {
  if (!PostgresInstalled()) GTEST_SKIP() << "PostgreSQL is not installed";
  PrivatePostgres postgres;
  ASSERT_TRUE(postgres.started());
  std::unique_ptr<Deployment> deployment;
  {
    // TestDataSource reaches the server named by these; here that is the private one.
    ScopedEnv host("NORVANE_TEST_PG_HOST", "127.0.0.1");
    ScopedEnv port("NORVANE_TEST_PG_PORT", std::to_string(postgres.port()));
    deployment = std::make_unique<Deployment>(Backend::kPostgres);
  }
  ServerProcess server(NORVANE_SERVER_PATH, deployment->Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  ReportingFleet fleet(server.port(), deployment->trackers());
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers, 20s)) << LogExcerpt(server.Stderr());
  std::this_thread::sleep_for(1s);

  ASSERT_TRUE(postgres.Pause());
  std::this_thread::sleep_for(30s);
  ASSERT_TRUE(postgres.Resume());
  // Back to work without a restart of norvane-server.
  EXPECT_TRUE(fleet.WaitForMoreAcknowledged(3 * kTrackers, 30s)) << LogExcerpt(server.Stderr());
  const std::vector<Transmission> sent = fleet.Stop();
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());

  ExpectAcknowledgedStoredOnce(server, *deployment, sent);
}

}  // namespace
}  // namespace norvane::test

// A GPRS command queued with norvane-cli while norvane-server runs: it waits in
// the database through a kill -9 and restart of the server, goes out with the
// answer to the tracker's next report, and one whose time to live ran out
// never goes out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/server_faults/fault_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kImei = "358100000000077";
constexpr const char* kAck = "$OK!";

std::string Report(int kind) {
  return "$" + std::string(kImei) + "," + std::to_string(kind) + ",3,120108,073000,E12130.1234,N2502.5000,10.5,3.0,100,7,A!";
}

class CliCommandTest : public ::testing::TestWithParam<Backend> {
 protected:
  // norvane-cli as the operator runs it, on the deployment's data source.
  ProgramResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> full = {NORVANE_CLI_PATH};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full);
  }
  // The state column of `commands list` for command `id`.
  std::string StateOf(const std::string& id) {
    const std::string listed = Cli({"commands", "list", "--csv"}).output;
    const size_t row = listed.find("\n" + id + ",");
    if (row == std::string::npos) return "";
    std::string line = listed.substr(row + 1, listed.find('\n', row + 1) - row - 1);
    // Id,Tracker,Command,State,...: the command text is quoted and holds commas.
    const size_t afterText = line.find("!\",");
    return afterText == std::string::npos ? "" : line.substr(afterText + 3, line.find(',', afterText + 3) - afterText - 3);
  }
};

TEST_P(CliCommandTest, SurvivesARestartGoesWithTheNextAnswerAndExpiresOnTime) {
  if (const auto reason = BackendSkipReason(GetParam())) GTEST_SKIP() << *reason;
  const Deployment deployment(GetParam(), 0);
  TempDir config;
  const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  Settings settings;
  settings.databaseDsn = deployment.data().source().name;
  ASSERT_TRUE(SaveSettings(settings));
  ASSERT_EQ(Cli({"trackers", "add", "--name", "Van 7", "--imei", kImei, "--type", "kv220-gprs"}).exitCode, 0);

  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  const std::string text = "$1," + std::string(kImei) + ",60!";
  const ProgramResult queued = Cli({"commands", "send", "Van 7", text});
  ASSERT_EQ(queued.exitCode, 0) << queued.output;
  const std::string id = queued.output.substr(0, queued.output.find('\n'));
  EXPECT_EQ(StateOf(id), "queued");

  server.Kill();
  ASSERT_TRUE(server.Restart()) << server.AllStderr();
  {
    FakeTracker tracker(server.port());
    tracker.Send(Report(3));  // polling for its command
    EXPECT_EQ(tracker.Receive(text.size() + 4, 20000), text + kAck) << LogExcerpt(server.Stderr());
    EXPECT_TRUE(Eventually([&] { return StateOf(id) == "sent"; }, 20s)) << StateOf(id);
    tracker.Send(Report(1));
    EXPECT_EQ(tracker.Receive(4), kAck);
    EXPECT_TRUE(Eventually([&] { return StateOf(id) == "answered"; }, 20s)) << StateOf(id);
  }

  const ProgramResult shortLived = Cli({"commands", "send", "Van 7", "$0," + std::string(kImei) + "!", "--ttl", "1"});
  ASSERT_EQ(shortLived.exitCode, 0) << shortLived.output;
  const std::string expiring = shortLived.output.substr(0, shortLived.output.find('\n'));
  EXPECT_TRUE(Eventually([&] { return StateOf(expiring) == "expired"; }, 20s)) << StateOf(expiring);
  FakeTracker late(server.port());
  late.Send(Report(3));
  EXPECT_EQ(late.Receive(4), kAck);
  EXPECT_EQ(late.Receive(1, 1000), "") << "an expired command went out";
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());
}

std::string BackendTestName(const ::testing::TestParamInfo<Backend>& backend) { return BackendName(backend.param); }

INSTANTIATE_TEST_SUITE_P(Backends, CliCommandTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendTestName);

}  // namespace
}  // namespace norvane::test

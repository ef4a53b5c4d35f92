// The reconnect storm: 5,000 trackers come back within a few seconds, from
// several loopback source addresses, and send the reports they kept. Then the
// server is killed with all of them connected and started again, and they all
// come back once more, sending again what was not answered. Every answered
// report must be stored, none twice. norvane-loadgen plays the trackers and
// checks the rows itself.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "tests/server_faults/fault_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/server_process.h"

namespace norvane::test {
namespace {

constexpr int kTrackerCount = 5000;
constexpr int kSourceAddresses = 4;

TEST(ServerStormTest, FiveThousandTrackersComeBackTwiceAroundAKillAndLoseNothing) {
  const Deployment deployment(Backend::kSqlite, 0);
  const std::string dsn = deployment.data().source().name;
  const std::string trackers = std::to_string(kTrackerCount);
  const ProgramResult registered = RunProgram({NORVANE_LOADGEN_PATH, "--dsn", dsn, "--register", trackers});
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();

  BackgroundProgram storm({NORVANE_LOADGEN_PATH, "--dsn", dsn, "--port", std::to_string(server.port()), "--storm",
                           trackers, "--within", "5", "--reports", "3", "--rounds", "2", "--sources",
                           std::to_string(kSourceAddresses), "--count-rows", "--seconds", "400"});
  ASSERT_TRUE(storm.WaitForOutput("round 1: holding", std::chrono::minutes(5)))
      << storm.Output() << LogExcerpt(server.Stderr());
  // Every source address was used: trackers beyond one address's ports can come in.
  const std::string firstRun = server.Stderr();
  for (int source = 2; source < 2 + kSourceAddresses; ++source) {
    EXPECT_NE(firstRun.find("127.0.0." + std::to_string(source) + "-Connected"), std::string::npos) << "source " << source;
  }

  server.Kill();
  ASSERT_TRUE(server.Restart()) << server.AllStderr();
  const ProgramResult result = storm.Wait();
  std::cout << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output << LogExcerpt(server.Stderr());
  EXPECT_NE(result.output.find("round 2: " + trackers + " trackers, every report answered"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("answered and not stored: 0\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(", 0 stored twice"), std::string::npos) << result.output;
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());
}

}  // namespace
}  // namespace norvane::test

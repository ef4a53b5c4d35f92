// norvane-server under overload: 10,000 trackers, each sending its next
// report as soon as the last one is answered, ask for twice what the server
// can answer, for a minute. Its memory must stay bounded (unread reports wait
// in the kernel, answered ones in the journal on disk), and every report it
// answered must reach the database, none twice. The load comes from
// norvane-loadgen, which checks the rows itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/server_faults/fault_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/server_process.h"

namespace norvane::test {
namespace {

constexpr int kTrackerCount = 10000;
constexpr long kMemoryBoundKib = 150 * 1024;

// norvane-loadgen against the test's data source.
ProgramResult Loadgen(const std::string& dsn, std::vector<std::string> args) {
  args.insert(args.begin(), {NORVANE_LOADGEN_PATH, "--dsn", dsn});
  return RunProgram(args);
}

long long AnsweredPerSecond(const std::string& output) {
  std::smatch match;
  return std::regex_search(output, match, std::regex("throughput ([0-9]+) acknowledged")) ? std::stoll(match[1]) : 0;
}

TEST(ServerOverloadTest, TenThousandTrackersAskingTwiceTheCapacityForAMinute) {
  const Deployment deployment(Backend::kSqlite, 0);
  const std::string dsn = deployment.data().source().name;
  const ProgramResult registered = Loadgen(dsn, {"--register", std::to_string(kTrackerCount)});
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  const std::string port = std::to_string(server.port());
  const std::string trackers = std::to_string(kTrackerCount);

  // As fast as the server answers: that is its capacity here and now.
  const ProgramResult measured =
      Loadgen(dsn, {"--port", port, "--connections", trackers, "--rate", "10000000", "--seconds", "5"});
  ASSERT_EQ(measured.exitCode, 0) << measured.output << LogExcerpt(server.Stderr());
  const long long capacity = AnsweredPerSecond(measured.output);
  ASSERT_GT(capacity, 0) << measured.output;

  const ProgramResult overload = Loadgen(dsn, {"--port", port, "--connections", trackers, "--rate",
                                               std::to_string(2 * capacity), "--seconds", "60", "--count-rows"});
  std::cout << "capacity " << capacity << " reports/s; at twice that:\n" << overload.output;
  EXPECT_EQ(overload.exitCode, 0) << "answers missing or wrong, or answered reports not stored once:\n"
                                  << overload.output << LogExcerpt(server.Stderr());
  EXPECT_NE(overload.output.find("answered and not stored: 0\n"), std::string::npos) << overload.output;
  const long peak = server.PeakResidentKib();
  std::cout << "peak resident memory " << peak / 1024 << " MiB\n";
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMemoryBoundKib);
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());
}

}  // namespace
}  // namespace norvane::test

// Running helper programs with an argument vector and a time-out.
#include "skype/child_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace norvane {
namespace {

TEST(ChildProcessTest, CollectsBothStreamsAndTheExitCode) {
  const ChildProcessResult result =
      RunChildProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 10000);
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.output.find("out\n"), std::string::npos);
  EXPECT_NE(result.output.find("err\n"), std::string::npos);
}

TEST(ChildProcessTest, PassesEachArgumentAsIs) {
  const ChildProcessResult result = RunChildProcess({"/bin/echo", "a b", "$(x)", "'q'"}, 10000);
  EXPECT_EQ(result.output, "a b $(x) 'q'\n");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(ChildProcessTest, KillsAChildThatOverrunsItsTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  const ChildProcessResult result = RunChildProcess({"/bin/sleep", "30"}, 200);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(ChildProcessTest, ReportsProgramsThatCannotStart) {
  const ChildProcessResult result = RunChildProcess({"/nonexistent/program"}, 1000);
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.spawnError, 0);
  EXPECT_EQ(FindExecutable("/nonexistent/program"), "");
  EXPECT_EQ(FindExecutable("sh").empty(), false);
}

}  // namespace
}  // namespace norvane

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

TEST(ChildProcessTest, FeedsTheInputOnStdinAndThenEndsIt) {
  // cat only ends once its input has ended.
  ChildProcessResult result = RunChildProcess({"/bin/cat"}, 10000, "?7,1,secret\nsecond line");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "?7,1,secret\nsecond line");

  result = RunChildProcess({"/bin/cat"}, 10000);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, "");
}

TEST(ChildProcessTest, FeedsAndCollectsMoreThanTheBuffersHoldAtOnce) {
  // A child that echoes as it reads blocks on its output unless both move together.
  const std::string input(1 << 20, 'x');
  ChildProcessResult result = RunChildProcess({"/bin/cat"}, 10000, input);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, input.substr(0, kChildOutputLimitBytes));

  result = RunChildProcess({"/usr/bin/wc", "-c"}, 10000, input);
  EXPECT_EQ(result.output, "1048576\n");
}

TEST(ChildProcessTest, SurvivesAChildThatEndsWithoutReadingItsInput) {
  // Writing to a reader that is gone must not raise SIGPIPE in this process.
  const ChildProcessResult result = RunChildProcess({"/bin/sh", "-c", "exit 4"}, 10000, std::string(1 << 20, 'x'));
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 4);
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

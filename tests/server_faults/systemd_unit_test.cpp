// The systemd unit shipped for norvane-server: systemd's own checker takes it
// without a word, and it keeps the promises a site relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/program_run.h"

namespace norvane::test {
namespace {

std::string Unit() {
  std::ifstream file(NORVANE_SERVER_UNIT);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(SystemdUnitTest, SystemdAcceptsItWithoutWarnings) {
  // Warnings (a misspelt setting, a bad value) leave the exit status 0: silence is the check.
  const ProgramResult verify = RunProgram({"/usr/bin/systemd-analyze", "verify", NORVANE_SERVER_UNIT});
  EXPECT_EQ(verify.exitCode, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

TEST(SystemdUnitTest, RunsAsItsOwnUserRestartsAndHoldsALargeSitesConnections) {
  const std::string unit = Unit();
  for (const char* line : {"\nUser=norvane\n", "\nStateDirectory=norvane\n", "\nRestart=on-failure\n",
                           "\nKillSignal=SIGTERM\n", "\nExecStart=" NORVANE_SERVER_PATH "\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line;
  }
  const size_t limit = unit.find("\nLimitNOFILE=");
  ASSERT_NE(limit, std::string::npos);
  EXPECT_GE(std::stoul(unit.substr(limit + 13)), 110000u) << "100,000 trackers and the files beside them";
}

}  // namespace
}  // namespace norvane::test

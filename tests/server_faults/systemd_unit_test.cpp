// The systemd unit shipped for norvane-server: systemd's own checker takes it
// without a word, and it keeps the promises a site relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CommandRun {
  int status = -1;
  std::string output;
};

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[512];
  while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, got);
  run.status = pclose(pipe);
  return run;
}

std::string Unit() {
  std::ifstream file(NORVANE_SERVER_UNIT);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(SystemdUnitTest, SystemdAcceptsItWithoutWarnings) {
  // Warnings (a misspelt setting, a bad value) leave the exit status 0: silence is the check.
  const CommandRun verify = RunCommand(std::string("systemd-analyze verify '") + NORVANE_SERVER_UNIT + "'");
  EXPECT_EQ(verify.status, 0) << verify.output;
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

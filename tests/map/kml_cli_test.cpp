// norvane-cli export-kml end to end: stored reports in a real database,
// queried and exported by the real program, read back with xmllint.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/map/stored_history_fixture.h"
#include "tests/map/xmllint.h"

namespace norvane::test {
namespace {

// Drives the command-line program as a user's shell would and judges it by its exit code, its
// printed text and the KML it leaves behind. The inherited fixture stores 201 reports and points
// the settings at that database before each test body. RunCli starts the program through a shell
// and hands back a CliRun, whose exitCode stays -1 when there is no normal exit to report. The
// written file is then read back with an XML parser.
struct CliRun {
  int exitCode = -1;
  std::string output;
};

// Runs norvane-cli with `arguments` (already quoted for the shell), stdout and stderr together.
CliRun RunCli(const std::string& arguments) {
  CliRun run;
  std::FILE* pipe = ::popen((std::string(NORVANE_CLI_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  // Reading to end of file comes first, because closing the pipe early could kill a child that is
  // still writing. pclose gives a wait status, so the exit code has to be unpacked from it.
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class KmlCliTest : public StoredHistoryTest {};

TEST_P(KmlCliTest, ExportsEveryStoredReportOfTheDay) {
  const auto path = output_ / "day.kml";
  const CliRun run = RunCli("export-kml 'A&B <1>' '" + (output_ / "day").string() +
                            "' --from 2008-06-27 --to '2008-06-28 00:00:00' --type local");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Export KML file OK ! 201 placemarks in " + path.string()), std::string::npos)
      << run.output;
  ASSERT_EQ(RunXmllint("--noout", path).exitCode, 0);
  EXPECT_EQ(XPathValue(path, "count(//*[local-name()='Placemark'])"), "201");
  EXPECT_EQ(XPathValue(path, "string((//*[local-name()='name'])[1])"), "A&B <1>");
  // XPath counts from 1, so item 201 is report index 200, stored with longitude 100 + 200 = 300.
  EXPECT_EQ(XPathValue(path, "string((//*[local-name()='coordinates'])[201])"), "300.55991,25.03279,0.0");
}

TEST_P(KmlCliTest, TellsWhatWentWrong) {
  const std::string out = "'" + (output_ / "x").string() + "'";
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"export-kml nobody " + out + " --from 2008-06-27 --to 2008-06-28", "No IMEI found"},
      {"export-kml 'A&B <1>' " + out + " --from 2009-01-01 --to 2009-01-02", "No data found"},
      {"export-kml 'A&B <1>' " + out + " --from 2008-06-27 --to 2008-06-28 --type gps", "--type takes tracker or local"},
      {"export-kml 'A&B <1>' --from 2008-06-27 --to 2008-06-28", "give a tracker name and an output file"},
      {"export-kml 'A&B <1>' '" + (output_ / "no-dir" / "x").string() + "' --from 2008-06-27 --to 2008-06-28",
       "can't create file"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
  // The failures that were given this output name must leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(output_ / "x.kml"));
}

NORVANE_ON_BOTH_BACKENDS(KmlCliTest);

}  // namespace
}  // namespace norvane::test

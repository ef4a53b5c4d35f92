// norvane-cli export end to end: stored reports in a real database, queried
// and exported by the real program in each format, read back by xmllint (with
// the GPX 1.1 schema), ogrinfo and Python's csv module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/map/export_readback.h"
#include "tests/map/stored_history_fixture.h"
#include "tests/map/xmllint.h"

namespace norvane::test {
namespace {

// A name a CSV field has to quote and an XML file has to escape.
constexpr const char* kTrackerName = "Bus \"7\", <north>";

// Runs the real command-line program against a stored day of reports and checks its exit code, its
// printed text and the files it leaves. The base fixture supplies the stored day and output_,
// while the overrides here choose the tracker name and longitudes that the checks look for.
// DayExport builds the common argument list and RunCli runs it. One test exports each format and
// hands the file to that format's reader; the other runs bad argument lists and then inspects the
// folder.
class ExportCliTest : public StoredHistoryTest {
 protected:
  std::string TrackerName() const override { return kTrackerName; }
  // Starting at 10000 keeps five digits without padding: index 0 gives 121.10000 and index 200
  // gives 121.10200.
  std::string Longitude(int index) const override { return "121." + std::to_string(10000 + index); }

  // norvane-cli with these arguments, without a shell between.
  static ProgramResult RunCli(std::vector<std::string> args) {
    // RunProgram expects the program's path as the first argument. The list is taken by value, so
    // the caller's own copy stays as it was.
    args.insert(args.begin(), NORVANE_CLI_PATH);
    return RunProgram(args);
  }

  // The output name carries no extension and the list no --format, so it serves both commands;
  // callers add the format, and one refusal case leaves it out on purpose.
  std::vector<std::string> DayExport(const std::string& command, const std::string& output) const {
    return {command, kTrackerName, (output_ / output).string(), "--from", "2008-06-27", "--to", "2008-06-28",
            "--type", "local"};
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort below. Only the top level is listed.
    for (const auto& entry : std::filesystem::directory_iterator(output_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(ExportCliTest, WritesTheStoredDayInEachFormat) {
  // okLine stops just before the path, which the loop appends. Each check receives the finished
  // file.
  const struct {
    const char* format;
    const char* okLine;
    std::function<void(const std::filesystem::path&)> check;
  } cases[] = {
      {"kml", "Export KML file OK ! 201 placemarks in ",
       [](const std::filesystem::path& path) {
         EXPECT_EQ(RunXmllint("--noout", path).exitCode, 0);
         // An unprefixed name in XPath matches only elements without a namespace, so these queries
         // compare local-name() instead.
         EXPECT_EQ(XPathValue(path, "count(//*[local-name()='Placemark'])"), "201");
       }},
      {"gpx", "Export GPX file OK ! 201 reports in ",
       [](const std::filesystem::path& path) {
         const ProgramResult valid = ValidateGpx(path);
         EXPECT_EQ(valid.exitCode, 0) << valid.output;
         EXPECT_EQ(XPathValue(path, "count(//*[local-name()='trkpt'])"), "201");
         EXPECT_EQ(XPathValue(path, "string(//*[local-name()='trk']/*[local-name()='name'])"), kTrackerName);
         EXPECT_EQ(XPathValue(path, "string((//*[local-name()='time'])[1])"), "2008-06-27T01:00:00Z");
         // The reports are one second apart, so the 201st is 200 seconds after the first: 01:00:00
         // becomes 01:03:20.
         EXPECT_EQ(XPathValue(path, "string((//*[local-name()='time'])[201])"), "2008-06-27T01:03:20Z");
         const ProgramResult tracks = OgrLayer(path, "tracks");
         EXPECT_NE(tracks.output.find(std::string("name (String) = ") + kTrackerName), std::string::npos)
             << tracks.output;
       }},
      {"csv", "Export CSV file OK ! 201 reports in ",
       [](const std::filesystem::path& path) {
         const auto rows = PythonCsvRows(path);
         // One header row and 201 reports. The assertion guards the fixed indexes below, and its
         // message shows Python's error if the script failed.
         ASSERT_EQ(rows.size(), 202u) << rows.at(0).at(0);
         EXPECT_EQ(rows[0][0], "name");
         EXPECT_EQ(rows[1][0], kTrackerName);
         EXPECT_EQ(rows[1][1], kStoredImei);
         EXPECT_EQ(rows[1][8], "2008-06-27T01:00:00Z");
         // Row 0 is the header, so row 201 is the report with index 200. Columns 11 and 12 are
         // longitude and altitude.
         EXPECT_EQ(rows[201][11], "121.10200");
         EXPECT_EQ(rows[201][12], "12.5");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> args = DayExport("export", std::string("day-") + c.format);
    args.insert(args.end(), {"--format", c.format});
    const ProgramResult run = RunCli(args);
    // The program was given day-gpx, for example, and has to append .gpx itself.
    const auto path = output_ / (std::string("day-") + c.format + "." + c.format);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.okLine + path.string()), std::string::npos) << run.output;
    // A fatal assertion inside a check returns from that lambda only, so the remaining formats
    // still run.
    c.check(path);
  }
  // export --format kml is export-kml.
  ASSERT_EQ(RunCli(DayExport("export-kml", "day-old")).exitCode, 0);
  // Compares with the file the loop wrote for kml, so this has to follow the loop.
  EXPECT_EQ(FileText(output_ / "day-old.kml"), FileText(output_ / "day-kml.kml"));
}

TEST_P(ExportCliTest, RefusesBadArgumentsAndLeavesNoFileWhenItCannotWrite) {
  // The parent folder is never created, so opening a file there fails whatever rights the test
  // runs with.
  const std::string unwritable = (output_ / "no-dir" / "x").string();
  // Only the bare command ends with the usage text and code 2; the other refusals end with 1. Each
  // message is looked for as part of the output.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"export"}, 2, "usage: norvane-cli export NAME OUTPUT"},
      {DayExport("export", "x"), 1, "norvane-cli export: --format is required: kml, gpx or csv"},
      {{"export", kTrackerName, "x", "--from", "2008-06-27", "--to", "2008-06-28", "--format", "xml"}, 1,
       "norvane-cli export: --format 'xml' is not one of kml, gpx or csv"},
      {{"export", kTrackerName, "x", "--from", "2008-06-27", "--to", "2008-06-28", "--format"}, 1,
       "--format needs a value"},
      {{"export", kTrackerName, "--from", "2008-06-27", "--to", "2008-06-28", "--format", "gpx"}, 1,
       "give a tracker name and an output file"},
      {{"export", "nobody", "x", "--from", "2008-06-27", "--to", "2008-06-28", "--format", "csv"}, 1,
       "No IMEI found"},
      {{"export-kml", kTrackerName, "x", "--from", "2008-06-27", "--to", "2008-06-28", "--format", "gpx"}, 1,
       "unknown option --format"},
      {{"export", kTrackerName, unwritable, "--from", "2008-06-27", "--to", "2008-06-28", "--format", "gpx"}, 1,
       "can't create file"},
      {{"export", kTrackerName, unwritable, "--from", "2008-06-27", "--to", "2008-06-28", "--format", "csv"}, 1,
       "can't create file"},
  };
  for (const auto& c : cases) {
    const ProgramResult run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args.back() << "\n" << run.output;
  }
  // An export file, a leftover temporary file or a newly made no-dir in the output folder would
  // add a name here.
  EXPECT_EQ(Listing(), std::vector<std::string>{"config"});
}

// A TEST_P body runs only when its suite is instantiated with parameters.
NORVANE_ON_BOTH_BACKENDS(ExportCliTest);

}  // namespace
}  // namespace norvane::test

// GPX and CSV exports beside KML, and what the three share: read back with
// xmllint against the public GPX 1.1 schema, GDAL's ogrinfo and Python's csv
// module; failures checked on the real file system.
#include "map/history_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "map/csv_export.h"
#include "map/gpx_export.h"
#include "map/kml_export.h"
#include "map/report_utc_time.h"
#include "protocol/tracker_time.h"
#include "tests/map/export_readback.h"
#include "tests/map/xmllint.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

// Runs the three exporters on reports built in memory and checks what reaches the disk. Report()
// makes one report as a query returns it, Pages() splits many into pages, and PageListSource feeds
// them to ExportHistory or to a single exporter. The outcome is judged by the returned message and
// path, by the exact bytes, or by another program's reading of the file. Output paths, format
// names and the conversion to UTC have tests of their own, which write no files. Reports hold
// local times, so an exported UTC time is eight hours earlier.
constexpr int kTimeZone = 8;  // the TIMEZONE setting the reports were stored under
// With 201 records Pages() makes one full page and a second holding a single report, the smallest
// input that crosses a page boundary.
constexpr size_t kPageSize = 200;
// The tests of shared behaviour loop over this list. A new format has to be added here and in
// Extension(), which otherwise answers .kml for it.
constexpr ExportFormat kFormats[] = {ExportFormat::kKml, ExportFormat::kGpx, ExportFormat::kCsv};

const char* Extension(ExportFormat format) {
  // There is no default label, so a compiler can warn when a new format is not handled; kKml
  // leaves the switch for the final return.
  switch (format) {
    case ExportFormat::kGpx: return ".gpx";
    case ExportFormat::kCsv: return ".csv";
    case ExportFormat::kKml: break;
  }
  return ".kml";
}

// A report as a query gives it back: GPS date and time as texts, shifted by
// kTimeZone (gpsTimeLong is not read back and stays 0).
PositionReport Report(const std::string& name, const WallClock& utc, int index = 0) {
  PositionReport report;
  report.trackerName = name;
  report.imei = "358899001234567";
  report.trackerPhone = "+886912345678";
  report.reportKind = kReportRegular1;
  report.gpsStatus = "GPS 3D Fix";
  report.receiveDate = "2026/12/13";
  report.receiveTime = "23:30:05";
  // The shift is done in seconds, so it carries into minutes, hours and the date: 15:30:00 UTC
  // becomes 23:30:00 for index 0 and 23:33:20 for index 200.
  const WallClock shown = TrackerWallClock(TrackerTimeValue(utc) + int64_t{kTimeZone} * 3600 + index);
  char text[32];
  std::snprintf(text, sizeof text, "%.4d/%.2d/%.2d", static_cast<int>(shown.year), shown.month, shown.day);
  report.gpsDate = text;
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", shown.hour, shown.minute, shown.second);
  report.gpsTime = text;
  report.latitude = "25.03279";
  // Adding to 10000 keeps the width fixed: index 0 gives 121.510000 and index 200 gives
  // 121.510200, so a point can be recognised by its longitude.
  report.longitude = "121.5" + std::to_string(10000 + index);
  report.altitude = "45.5";
  report.speed = "18.50";
  report.direction = "270";
  report.satellites = "9";
  report.messageStatus = "0.9";
  return report;
}

// Shown as 23:30:00 on the same day in zone 8. An index below 1800 does not reach midnight, so the
// shown date stays the same.
constexpr WallClock kFixUtc = {2026, 12, 13, 15, 30, 0};

std::vector<std::vector<PositionReport>> Pages(int records, const std::string& name = "Truck 7") {
  std::vector<std::vector<PositionReport>> pages(1);
  for (int i = 0; i < records; ++i) {
    // A page is opened only when another record needs it, so 200 records leave no empty page
    // behind them. Zero records still give one empty page, which is not the same as having no
    // pages.
    if (pages.back().size() == kPageSize) pages.emplace_back();
    pages.back().push_back(Report(name, kFixUtc, i));
  }
  return pages;
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted to compare with fixed lists. Leftover
  // temporary files would show up here too.
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest builds a new fixture object for each test, so files written by one test do not enter
// another's listing.
class HistoryExportTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST(ExportOutputPathTest, EachFormatAppendsItsExtensionUnlessItIsThereInAnyCase) {
  // The ending is compared with its dot and without regard to case, so plain gpx still gets .gpx,
  // while TRACK.GPX is kept as typed. Another format's extension is not replaced: track.kml
  // becomes track.kml.gpx.
  const struct {
    std::string (*outputPath)(std::string_view);
    const char* chosen;
    const char* expected;
  } cases[] = {
      {&GpxOutputPath, "/tmp/track", "/tmp/track.gpx"},   {&GpxOutputPath, "/tmp/TRACK.GPX", "/tmp/TRACK.GPX"},
      {&GpxOutputPath, "/tmp/track.kml", "/tmp/track.kml.gpx"}, {&GpxOutputPath, "gpx", "gpx.gpx"},
      {&CsvOutputPath, "/tmp/track", "/tmp/track.csv"},   {&CsvOutputPath, "/tmp/track.Csv", "/tmp/track.Csv"},
      {&CsvOutputPath, "/tmp/track.gpx", "/tmp/track.gpx.csv"}, {&KmlOutputPath, "/tmp/track.KmL", "/tmp/track.KmL"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.outputPath(c.chosen), c.expected) << c.chosen;
}

TEST(ExportFormatNamedTest, KnowsTheThreeLowerCaseNamesOnly) {
  EXPECT_EQ(ExportFormatNamed("kml"), ExportFormat::kKml);
  EXPECT_EQ(ExportFormatNamed("gpx"), ExportFormat::kGpx);
  EXPECT_EQ(ExportFormatNamed("csv"), ExportFormat::kCsv);
  // Names have to match exactly: upper case, a trailing space and the empty text give no format
  // rather than a default one.
  for (const char* name : {"", "KML", "xml", "gpx "}) EXPECT_EQ(ExportFormatNamed(name), std::nullopt) << name;
}

TEST(GpsUtcTextTest, TakesTheTimeZoneSettingOffTheShownGpsDateAndTime) {
  // The zone is subtracted, so a negative one moves the time forward: 22:00 in zone -5 is 03:00
  // UTC on the next day. A date or time that is missing, incomplete, out of range or followed by
  // extra text gives an empty result.
  const struct {
    const char* gpsDate;
    const char* gpsTime;
    int timeZone;
    const char* expected;
  } cases[] = {
      {"2026/12/13", "23:30:00", 8, "2026-12-13T15:30:00Z"},
      {"2026/12/13", "15:30:00", 0, "2026-12-13T15:30:00Z"},
      {"2026/12/13", "22:00:00", -5, "2026-12-14T03:00:00Z"},  // the next day in UTC
      {"2027/01/01", "05:00:00", 13, "2026-12-31T16:00:00Z"},  // the year before in UTC
      {"2028/03/01", "01:00:00", 8, "2028-02-29T17:00:00Z"},   // leap day
      {"0000/00/00", "07:30:00", 8, ""},                       // the tracker sent no date
      {"", "07:30:00", 8, ""},
      {"2026/12/13", "", 8, ""},
      {"2026/13/13", "07:30:00", 8, ""},
      {"2026/12/13", "07:30", 8, ""},
      {"2026/12/13x", "07:30:00", 8, ""},
  };
  for (const auto& c : cases) {
    // Only the two GPS texts are set, which shows that the result needs nothing else from the
    // report.
    PositionReport report;
    report.gpsDate = c.gpsDate;
    report.gpsTime = c.gpsTime;
    EXPECT_EQ(GpsUtcText(report, c.timeZone), c.expected) << c.gpsDate << " " << c.gpsTime << " zone " << c.timeZone;
  }
}

TEST_F(HistoryExportTest, GpxAndCsvWriteOneReportInTheirExactLayout) {
  PositionReport report = Report("Truck 7", kFixUtc);
  // Replaces the six-decimal longitude that Report() makes; the exporters are expected to copy the
  // text without reformatting it.
  report.longitude = "121.55991";
  const std::vector<std::vector<PositionReport>> pages = {{report}};
  // The texts fix each byte, including the CR LF line ends and the tabs. In the CSV row local_time
  // is the receive time, 23:30:05, while gps_time is the fix, 23:30:00, and gps_utc is that fix
  // moved to UTC.
  const struct {
    ExportFormat format;
    const char* okMessage;
    const char* text;
  } cases[] = {
      {ExportFormat::kGpx, kExportGpxOkMessage,
       "<?xml version = \"1.0\" encoding = \"utf-8\" standalone = \"yes\"?>\r\n"
       "<gpx version=\"1.1\" creator=\"Norvane\" xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n"
       "\t<trk>\r\n"
       "\t\t<name>Truck 7</name>\r\n"
       "\t\t<trkseg>\r\n"
       "\t\t\t<trkpt lat=\"25.03279\" lon=\"121.55991\">\r\n"
       "\t\t\t\t<ele>45.5</ele>\r\n"
       "\t\t\t\t<time>2026-12-13T15:30:00Z</time>\r\n"
       "\t\t\t</trkpt>\r\n"
       "\t\t</trkseg>\r\n"
       "\t</trk>\r\n"
       "</gpx>\r\n"},
      {ExportFormat::kCsv, kExportCsvOkMessage,
       "name,imei,phone,report_kind,local_date,local_time,gps_date,gps_time,gps_utc,gps_status,"
       "latitude,longitude,altitude_m,speed_kmh,course,satellites,hdop\r\n"
       "Truck 7,358899001234567,+886912345678,1,2026/12/13,23:30:05,2026/12/13,23:30:00,"
       "2026-12-13T15:30:00Z,GPS 3D Fix,25.03279,121.55991,45.5,18.50,270,9,0.9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Extension(c.format));
    const ExportResult result = ExportHistory(c.format, PageListSource(pages), (dir_ / "track").string(), kTimeZone);
    // Stops here on failure, as the comparison below reads the written file.
    ASSERT_TRUE(result.written) << result.message;
    EXPECT_EQ(result.message, c.okMessage);
    EXPECT_EQ(result.outputPath, (dir_ / "track").string() + Extension(c.format));
    EXPECT_EQ(test::FileText(result.outputPath), c.text);
  }
}

TEST_F(HistoryExportTest, GpxGivesEachTrackerItsTrackAndValidatesAgainstTheSchema) {
  auto pages = Pages(201);
  // The second tracker starts in the middle of a page and goes on in the next one. Its two points
  // must still share one track, so tracks have to be split by tracker and not by page.
  pages.back().push_back(Report("A&B <1>", {2026, 12, 14, 0, 0, 0}, 1));
  pages.push_back({Report("A&B <1>", {2026, 12, 14, 0, 0, 5}, 2)});
  const auto path = dir_ / "two.gpx";
  ASSERT_TRUE(ExportGpx(PageListSource(pages), path.string(), kTimeZone).written);

  const test::ProgramResult valid = test::ValidateGpx(path);
  ASSERT_EQ(valid.exitCode, 0) << valid.output;
  EXPECT_EQ(test::XPathValue(path, "namespace-uri(/*)"), kGpxNamespace);
  EXPECT_EQ(test::XPathValue(path, "count(/*/*[local-name()='trk'])"), "2");
  // The name comes back unescaped, so this fails if the ampersand or the angle brackets were
  // written raw or escaped twice.
  EXPECT_EQ(test::XPathValue(path, "string(/*/*[2]/*[local-name()='name'])"), "A&B <1>");
  EXPECT_EQ(test::XPathValue(path, "count(/*/*[1]//*[local-name()='trkpt'])"), "201");
  EXPECT_EQ(test::XPathValue(path, "count(/*/*[2]//*[local-name()='trkpt'])"), "2");
  // The 201st point has index 200, hence a longitude of 121.510200 and a time 200 seconds after
  // 15:30:00, which is 15:33:20.
  EXPECT_EQ(test::XPathValue(path, "string((//*[local-name()='trkpt'])[201]/@lon)"), "121.510200");
  EXPECT_EQ(test::XPathValue(path, "string((//*[local-name()='time'])[201])"), "2026-12-13T15:33:20Z");
  // Point 203 was made for 00:00:05 with index 2, which Report() adds as seconds.
  EXPECT_EQ(test::XPathValue(path, "string((//*[local-name()='time'])[203])"), "2026-12-14T00:00:07Z");

  // Another program's reading: GDAL sees the tracks and every point with its elevation and UTC time.
  const test::ProgramResult tracks = test::OgrLayer(path, "tracks");
  ASSERT_EQ(tracks.exitCode, 0) << tracks.output;
  EXPECT_NE(tracks.output.find("name (String) = Truck 7"), std::string::npos) << tracks.output;
  EXPECT_NE(tracks.output.find("name (String) = A&B <1>"), std::string::npos) << tracks.output;
  const test::ProgramResult points = test::OgrLayer(path, "track_points");
  ASSERT_EQ(points.exitCode, 0) << points.output;
  // Features count from 0: 203 points.
  EXPECT_NE(points.output.find("OGRFeature(track_points):202\n  track_fid (Integer) = 1"), std::string::npos);
  // Together with the check above this fixes the count: feature 202 exists and 203 does not.
  EXPECT_EQ(points.output.find("OGRFeature(track_points):203"), std::string::npos);
  EXPECT_NE(points.output.find("ele (Real) = 45.5"), std::string::npos);
  EXPECT_NE(points.output.find("time (DateTime) = 2026/12/13 15:30:00+00"), std::string::npos);
  // GDAL prints longitude first and drops trailing zeros, so 121.510000 appears as 121.51.
  EXPECT_NE(points.output.find("POINT (121.51 25.03279)"), std::string::npos);
}

TEST_F(HistoryExportTest, GpxLeavesOutWhatItCannotCarryAndStaysValid) {
  // A position that is missing, not a number or out of range drops the whole point, along with its
  // elevation and time. A bad altitude or date drops only its own element. Both poles and -180 are
  // still accepted.
  const struct {
    const char* latitude;
    const char* longitude;
    const char* altitude;
    const char* gpsDate;  // nullptr: as the report was made
    bool point;
    bool ele;
    bool time;
  } cases[] = {
      {"25.03279", "121.55991", "45.5", nullptr, true, true, true},
      {"-90.0", "-180.0", "-12", nullptr, true, true, true},
      {"90", "179.99999", "0", nullptr, true, true, true},
      {"25.03279", "180.0", "45.5", nullptr, false, false, false},  // GPX stops short of 180
      {"90.00001", "121.55991", "45.5", nullptr, false, false, false},
      {"", "121.55991", "45.5", nullptr, false, false, false},
      {"N25.03", "121.55991", "45.5", nullptr, false, false, false},
      {"25.03279", "121.55991", "", nullptr, true, false, true},
      {"25.03279", "121.55991", "45 m", nullptr, true, false, true},
      {"25.03279", "121.55991", "45.5", "0000/00/00", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude + " " + c.altitude);
    PositionReport report = Report("Truck 7", kFixUtc);
    report.latitude = c.latitude;
    report.longitude = c.longitude;
    report.altitude = c.altitude;
    if (c.gpsDate) report.gpsDate = c.gpsDate;
    const std::vector<std::vector<PositionReport>> pages = {{report}};
    const auto path = dir_ / "case.gpx";
    // The export succeeds even when its only report yields no point, and the schema check below
    // has to accept that file too. Each case replaces the previous case.gpx.
    ASSERT_TRUE(ExportGpx(PageListSource(pages), path.string(), kTimeZone).written);
    const test::ProgramResult valid = test::ValidateGpx(path);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    EXPECT_EQ(test::XPathValue(path, "count(//*[local-name()='trkpt'])"), c.point ? "1" : "0");
    EXPECT_EQ(test::XPathValue(path, "count(//*[local-name()='ele'])"), c.ele ? "1" : "0");
    EXPECT_EQ(test::XPathValue(path, "count(//*[local-name()='time'])"), c.time ? "1" : "0");
  }
}

TEST_F(HistoryExportTest, CsvFieldsWithCommasQuotesAndLineBreaksReadBackIntact) {
  // Holds quotes, a comma, a CR LF and a two-byte UTF-8 letter in one field. Unless the field is
  // quoted and its quotes doubled, the reader would split it into more fields or rows.
  PositionReport odd = Report("Bus \"7\", north\r\nline 2 \xc3\xbc", kFixUtc, 1);
  odd.gpsStatus = "a\nb";
  odd.messageStatus = "\"";
  const std::vector<std::vector<PositionReport>> pages = {{Report("Truck 7", kFixUtc), odd}, {Report(",", kFixUtc, 2)}};
  const auto path = dir_ / "odd.csv";
  ASSERT_TRUE(ExportCsv(PageListSource(pages), path.string(), kTimeZone).written);

  const auto rows = test::PythonCsvRows(path);
  // The header and three reports. A line break taken for the end of a row would raise the count,
  // and the assertion protects the indexes below.
  ASSERT_EQ(rows.size(), 4u) << (rows.empty() || rows[0].empty() ? "" : rows[0][0]);
  EXPECT_EQ(rows[0], std::vector<std::string>(kCsvExportColumns.begin(), kCsvExportColumns.end()));
  EXPECT_EQ(rows[1][0], "Truck 7");
  // The CR LF inside the name has to survive as well; the reading script turns newline translation
  // off so that a change would be seen.
  EXPECT_EQ(rows[2][0], odd.trackerName);
  EXPECT_EQ(rows[2][9], "a\nb");
  EXPECT_EQ(rows[2][16], "\"");
  EXPECT_EQ(rows[3][0], ",");
  // A stray comma or a lost quote would change the width of a row even where the fields checked
  // above still match.
  for (const auto& row : rows) EXPECT_EQ(row.size(), kCsvExportColumns.size());
}

// Every C0 control that XML 1.0 forbids (all but tab, LF and CR), NUL first.
std::string ForbiddenControls() {
  std::string controls;
  // Of the 32 values below 0x20 three are skipped, which leaves the 29 replacements expected
  // further down. Characters are appended one at a time because the leading NUL would end a C
  // string.
  for (char c = '\0'; c < '\x20'; ++c) {
    if (c != '\t' && c != '\n' && c != '\r') controls += c;
  }
  return controls;
}

std::string Repeated(std::string_view text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST_F(HistoryExportTest, KmlAndGpxCarryOnlyXmlCharactersWhateverTheTrackerSent) {
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  // A sequence that starts properly but is cut short becomes one replacement, while bytes that
  // cannot belong together are replaced one by one: E6 B7 gives one, the surrogate ED A0 80 gives
  // three. U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters, so each gives one. The
  // literals are split after some escapes because a following b or B would be read as another hex
  // digit.
  const struct {
    const char* what;
    std::string sent;     // the tracker's name and every free field of its report
    std::string written;  // what the file says instead
  } cases[] = {
      {"bell and another control", "Ctl\x01" "Bell\x07", "Ctl" + fffd + "Bell" + fffd},
      {"every forbidden control", "<" + ForbiddenControls() + ">", "<" + Repeated(fffd, 29) + ">"},
      {"bytes that start no character", "a\xFF\xFE" "b", "a" + fffd + fffd + "b"},
      {"a truncated sequence", "a\xE6\xB7" "b", "a" + fffd + "b"},
      {"an encoded surrogate", "a\xED\xA0\x80" "b", "a" + Repeated(fffd, 3) + "b"},
      {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "a" + fffd + fffd + "b"},
      {"a sequence cut by the text's end", "a\xF0\x9F\x98", "a" + fffd},
      // Kept as they are: tab, DEL, a C1 control, CJK, the last code point, U+FFFD itself.
      {"characters XML allows", "T\tD\x7F" "C\xC2\x85 \xE6\xB7\xB1 \xF4\x8F\xBF\xBF " + fffd,
       "T\tD\x7F" "C\xC2\x85 \xE6\xB7\xB1 \xF4\x8F\xBF\xBF " + fffd},
  };
  const struct {
    ExportFormat format;
    const char* ogrLayer;   // GDAL names a KML layer without a folder after the file
    const char* ogrName;    // the name field as ogrinfo lists it
  } formats[] = {{ExportFormat::kKml, "case", "Name (String) = "}, {ExportFormat::kGpx, "tracks", "name (String) = "}};
  for (const auto& c : cases) {
    PositionReport report = Report(c.sent, kFixUtc);
    // Latitude, longitude and the GPS date and time keep their valid values, so the GPX point is
    // still written. The altitude is no longer a number, which costs the point only its elevation.
    for (std::string* field : {&report.trackerPhone, &report.gpsStatus, &report.receiveDate, &report.receiveTime,
                               &report.altitude, &report.speed, &report.direction, &report.satellites,
                               &report.messageStatus}) {
      *field = c.sent;
    }
    const std::vector<std::vector<PositionReport>> pages = {{report}};
    for (const auto& f : formats) {
      SCOPED_TRACE(std::string(c.what) + Extension(f.format));
      // Both formats get the same base name and differ by extension. This leaves case.kml and
      // case.gpx side by side for the checks after the inner loop.
      const ExportResult result = ExportHistory(f.format, PageListSource(pages), (dir_ / "case").string(), kTimeZone);
      ASSERT_TRUE(result.written) << result.message;
      const test::XmllintResult parsed = test::RunXmllint("--noout", result.outputPath);
      EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
      EXPECT_EQ(test::XPathValue(result.outputPath, "string(//*[local-name()='name'])"), c.written);
      const test::ProgramResult listed = test::OgrLayer(result.outputPath, f.ogrLayer);
      EXPECT_EQ(listed.exitCode, 0) << listed.output;
      // The line end is part of the search, so extra characters after the name would fail.
      EXPECT_NE(listed.output.find(f.ogrName + c.written + "\n"), std::string::npos) << listed.output;
    }
    // The description joins three of the sent values, so each has to be cleaned before or while it
    // is put into the text.
    EXPECT_EQ(test::XPathValue(dir_ / "case.kml", "string(//*[local-name()='description'])"),
              "Time : " + c.written + ":" + c.written + " , Speed : " + c.written + " km");
    const test::ProgramResult valid = test::ValidateGpx(dir_ / "case.gpx");
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
  }
}

TEST_F(HistoryExportTest, EveryFormatReportsProgressPerPageAndRefusesAnEmptyResult) {
  const auto pages = Pages(201);
  // No pages at all, so the exporters have nothing to take even a first report from.
  const std::vector<std::vector<PositionReport>> none;
  for (const ExportFormat format : kFormats) {
    SCOPED_TRACE(Extension(format));
    std::vector<std::pair<size_t, size_t>> progress;
    const ExportResult result = ExportHistory(format, PageListSource(pages), (dir_ / "p").string(), kTimeZone,
                                              [&](size_t done, size_t total) { progress.emplace_back(done, total); });
    EXPECT_TRUE(result.written) << result.message;
    EXPECT_EQ(result.outputPath, (dir_ / "p").string() + Extension(format));
    // Progress is reported after each page as records done so far and the full count, so the total
    // is known from the first call: 200 of 201, then 201 of 201.
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{200, 201}, {201, 201}}));

    const ExportResult empty = ExportHistory(format, PageListSource(none), (dir_ / "none").string(), kTimeZone);
    EXPECT_FALSE(empty.written);
    EXPECT_EQ(empty.message, kNoDataForExportMessage);
  }
  // No file named none appears, so an empty result leaves nothing on disk, and the successful
  // exports leave no temporary files.
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"p.csv", "p.gpx", "p.kml"}));
}

TEST_F(HistoryExportTest, EveryFormatSaysWhyItCouldNotWriteAndLeavesNoPartialFile) {
  const auto pages = Pages(201);
  std::filesystem::create_directory(dir_ / "taken");
  for (const ExportFormat format : kFormats) {
    // A folder already holding the file's name: the temporary file is written, the rename fails.
    std::filesystem::create_directory(dir_ / "taken" / (std::string("t") + Extension(format)));
  }
  // The two cases fail at different steps: in a missing folder the file cannot be created, while
  // in the other the data is written and only the final rename is refused.
  const struct {
    std::string chosen;
    const char* message;
  } cases[] = {
      {(dir_ / "no-such-dir" / "t").string(), "can't create file"},
      {(dir_ / "taken" / "t").string(), "can't write file"},
  };
  for (const ExportFormat format : kFormats) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.chosen + Extension(format));
      const ExportResult result = ExportHistory(format, PageListSource(pages), c.chosen, kTimeZone);
      EXPECT_FALSE(result.written);
      EXPECT_EQ(result.message, c.message);
      // The path is filled in on failure too, extension included, so a caller can name the file
      // that could not be written.
      EXPECT_EQ(result.outputPath, c.chosen + Extension(format));
    }
  }
  EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"taken"});
  // The names are those of the folders made above; a temporary file left after the failed rename
  // would add another.
  EXPECT_EQ(Listing(dir_ / "taken"), (std::vector<std::string>{"t.csv", "t.gpx", "t.kml"}));
  // The folders that blocked the rename are still folders, and nothing was moved into them.
  for (const auto& name : Listing(dir_ / "taken")) EXPECT_TRUE(std::filesystem::is_empty(dir_ / "taken" / name));
}

}  // namespace
}  // namespace norvane

// KML export of a paged query result, read back with the system's XML parser.
#include "map/kml_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "map/xml_document.h"
#include "tests/map/xmllint.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

// Checks the exporter by feeding it query pages built in memory and reading the resulting file
// back, as raw bytes where the layout matters and through xmllint where the content does. Record
// makes one report, Pages cuts a run of them into pages of this size, and PageListSource hands the
// pages to ExportKml. The result's written flag is asserted before a test looks at the output,
// since the later checks mean little without a file.
constexpr size_t kPageSize = 200;

// The longitude is what tells records apart: index 0 gives 121.510000 and index 200 gives
// 121.510200, the added 10000 keeping five digits. The seconds wrap at 60, so indexes 5 and 65
// share the time 13:05:05.
PositionReport Record(int index, const std::string& name = "Truck 7") {
  PositionReport report;
  report.trackerName = name;
  report.receiveDate = "2008/06/27";
  report.receiveTime = "13:05:" + std::string(index % 60 < 10 ? "0" : "") + std::to_string(index % 60);
  report.latitude = "25.03279";
  report.longitude = "121.5" + std::to_string(10000 + index);
  report.speed = "18.50";
  return report;
}

// A new page is opened only when a record arrives and the last page is full, so 200 records give
// one page and 201 give pages of 200 and 1. Zero records still give one empty page, which is not
// the same input as an empty list of pages.
std::vector<std::vector<PositionReport>> Pages(int records, const std::string& name = "Truck 7") {
  std::vector<std::vector<PositionReport>> pages(1);
  for (int i = 0; i < records; ++i) {
    if (pages.back().size() == kPageSize) pages.emplace_back();
    pages.back().push_back(Record(i, name));
  }
  return pages;
}

// Binary mode keeps the CRLF line ends for exact comparison. A file that can't be opened reads as
// an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class KmlExportTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST(KmlOutputPathTest, AppendsTheExtensionUnlessItIsThereInAnyCase) {
  EXPECT_EQ(KmlOutputPath("/tmp/track"), "/tmp/track.kml");
  EXPECT_EQ(KmlOutputPath("/tmp/track.kml"), "/tmp/track.kml");
  EXPECT_EQ(KmlOutputPath("/tmp/TRACK.KML"), "/tmp/TRACK.KML");
  EXPECT_EQ(KmlOutputPath("/tmp/track.Kml"), "/tmp/track.Kml");
  EXPECT_EQ(KmlOutputPath("/tmp/track.kmz"), "/tmp/track.kmz.kml");
  // Without the dot, kml is a plain file name and still gets the extension.
  EXPECT_EQ(KmlOutputPath("kml"), "kml.kml");
}

TEST_F(KmlExportTest, WritesOnePlacemarkInTheProgramsLayout) {
  PositionReport report = Record(0);
  report.longitude = "121.55991";
  const std::vector<std::vector<PositionReport>> pages = {{report}};
  const KmlExportResult result = ExportKml(PageListSource(pages), (dir_ / "track").string());
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(result.message, kExportKmlOkMessage);
  EXPECT_EQ(result.outputPath, (dir_ / "track.kml").string());
  // Compared byte for byte, so tabs, CRLF line ends and the spaces around = in the declaration all
  // count. Coordinates put longitude before latitude, the reverse of the usual spoken order.
  EXPECT_EQ(ReadFile(dir_ / "track.kml"),
            "<?xml version = \"1.0\" encoding = \"utf-8\" standalone = \"yes\"?>\r\n"
            "<kml xmlns=\"http://earth.google.com/kml/2.1\">\r\n"
            "\t<Document>\r\n"
            "\t\t<Placemark>\r\n"
            "\t\t\t<name>Truck 7</name>\r\n"
            "\t\t\t<description>Time : 2008/06/27:13:05:00 , Speed : 18.50 km</description>\r\n"
            "\t\t\t<Point>\r\n"
            "\t\t\t\t<coordinates>121.55991,25.03279,0.0</coordinates>\r\n"
            "\t\t\t</Point>\r\n"
            "\t\t</Placemark>\r\n"
            "\t</Document>\r\n"
            "</kml>\r\n");
}

TEST_F(KmlExportTest, StreamedExportEqualsTheSameTreeBuiltAsADocument) {
  // Three records fit on one page, so the loop over pages[0] below covers the whole export.
  const auto pages = Pages(3);
  ASSERT_TRUE(ExportKml(PageListSource(pages), (dir_ / "streamed.kml").string()).written);

  // Builds the same elements in the same order through XmlDocument. A change to the layout on
  // either side, be it indentation, escaping or the declaration, shows up as a difference between
  // the two files.
  XmlDocument document(1.0f, "utf-8");
  const int kml = document.AddTag(XmlDocument::kNoParent, "kml");
  document.AddAttribute(kml, "xmlns", kKmlNamespace);
  const int doc = document.AddTag(kml, "Document");
  for (const PositionReport& r : pages[0]) {
    const int placemark = document.AddTag(doc, "Placemark");
    document.AddTag(placemark, "name", r.trackerName);
    document.AddTag(placemark, "description",
                    "Time : " + r.receiveDate + ":" + r.receiveTime + " , Speed : " + r.speed + " km");
    const int point = document.AddTag(placemark, "Point");
    document.AddTag(point, "coordinates", r.longitude + "," + r.latitude + ",0.0");
  }
  document.Write((dir_ / "tree.kml").string());
  EXPECT_EQ(ReadFile(dir_ / "streamed.kml"), ReadFile(dir_ / "tree.kml"));
}

TEST_F(KmlExportTest, TwoPagesGiveEveryPlacemarkInQueryOrderAndReportProgress) {
  const auto pages = Pages(201);
  ASSERT_EQ(pages.size(), 2u);
  std::vector<std::pair<size_t, size_t>> progress;
  const auto path = dir_ / "two.kml";
  ASSERT_TRUE(ExportKml(PageListSource(pages), path.string(), [&](size_t done, size_t total) {
                progress.emplace_back(done, total);
              }).written);
  // Progress comes once per page, not per record, and counts up across pages: 200 of 201, then 201
  // of 201.
  EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{200, 201}, {201, 201}}));

  ASSERT_EQ(test::RunXmllint("--noout", path).exitCode, 0);
  // local-name() is needed because the elements sit in the KML namespace, where a plain XPath name
  // would match nothing.
  EXPECT_EQ(test::XPathValue(path, "count(//*[local-name()='Placemark'])"), "201");
  EXPECT_EQ(test::XPathValue(path, "string((//*[local-name()='coordinates'])[1])"), "121.510000,25.03279,0.0");
  // The only record on the second page, index 200, must come last.
  EXPECT_EQ(test::XPathValue(path, "string((//*[local-name()='coordinates'])[201])"), "121.510200,25.03279,0.0");
  EXPECT_EQ(test::XPathValue(path, "namespace-uri(/*)"), kKmlNamespace);
}

TEST_F(KmlExportTest, NamesWithMarkupCharactersStayWellFormed) {
  const auto pages = Pages(2, "A&B <1>");
  const auto path = dir_ / "odd.kml";
  ASSERT_TRUE(ExportKml(PageListSource(pages), path.string()).written);
  ASSERT_EQ(test::RunXmllint("--noout", path).exitCode, 0) << ReadFile(path);
  // The second placemark's name must come back unescaped, exactly as it went in.
  EXPECT_EQ(test::XPathValue(path, "string((//*[local-name()='name'])[2])"), "A&B <1>");
}

TEST_F(KmlExportTest, AnEmptyNameIsSelfClosedAndAnEmptyPageGivesNoPlacemark) {
  // The second page is empty but present: it adds no placemark and does not turn the export into a
  // failure.
  std::vector<std::vector<PositionReport>> pages = {{Record(0, "")}, {}};
  const auto path = dir_ / "empty.kml";
  ASSERT_TRUE(ExportKml(PageListSource(pages), path.string()).written);
  EXPECT_NE(ReadFile(path).find("\t\t\t<name/>\r\n"), std::string::npos);
  EXPECT_EQ(test::XPathValue(path, "count(//*[local-name()='Placemark'])"), "1");
}

TEST_F(KmlExportTest, ReportsNoDataAndUnwritableFilesWithoutSuccess) {
  const std::vector<std::vector<PositionReport>> none;
  const KmlExportResult empty = ExportKml(PageListSource(none), (dir_ / "none").string());
  EXPECT_FALSE(empty.written);
  EXPECT_EQ(empty.message, kNoDataForExportMessage);
  // An export without data must not leave an empty document behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.kml"));

  const auto pages = Pages(1);
  // The parent directory does not exist, and the export reports that instead of creating it.
  const KmlExportResult failed = ExportKml(PageListSource(pages), (dir_ / "no-such-dir" / "t").string());
  EXPECT_FALSE(failed.written);
  EXPECT_EQ(failed.message, "can't create file");
}

}  // namespace
}  // namespace norvane

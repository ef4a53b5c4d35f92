/*
 * Streams reports into a GPX tree, turning each run of reports from one tracker into a track. A
 * report is first checked for number form and range; if it passes, it may close the open track and
 * start another before its point is written. trackOpen_ and trackName_ carry this state between
 * calls and keep the opening and closing tags paired. The finish step closes the last track and
 * the root before committing.
 */
#include "map/gpx_export.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "map/export_file.h"
#include "map/report_utc_time.h"
#include "map/xml_stream_writer.h"
#include "platform/number_text.h"

namespace norvane {
namespace {

constexpr std::string_view kGpxExtension = ".gpx";
constexpr float kGpxXmlVersion = 1.0f;
constexpr const char* kGpxEncoding = "utf-8";
constexpr double kMaxLatitude = 90.0;
// GPX takes -180 but not 180 for the same meridian.
constexpr double kLongitudeEnd = 180.0;

// Depths of the GPX tree: gpx, trk, its name and trkseg, trkpt, its ele and time.
constexpr int kTrackDepth = 1;
constexpr int kTrackChildDepth = 2;
constexpr int kPointDepth = 3;
constexpr int kPointChildDepth = 4;

// xsd:decimal, the type of lat, lon and ele: optional sign, digits with at most one point.
bool IsDecimal(std::string_view text) {
  // Removes one sign only, so "--5" fails in the loop below.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  bool digits = false;
  bool point = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Needs at least one digit: "-" and "." are refused, while "5." and ".5" pass.
  return digits;
}

// The form is tested first, so "1e1" is refused even though its value would be in range.
bool IsLatitude(std::string_view text) {
  return IsDecimal(text) && std::fabs(ParseLeadingDouble(text)) <= kMaxLatitude;
}

bool IsLongitude(std::string_view text) {
  if (!IsDecimal(text)) return false;
  const double value = ParseLeadingDouble(text);
  // Written as two comparisons, not with fabs as for latitude, because the range is half open:
  // "-180" passes and "180" does not.
  return value >= -kLongitudeEnd && value < kLongitudeEnd;
}

class GpxFileWriter : public ReportFileWriter {
 public:
  GpxFileWriter(const std::string& path, int timeZoneHours) : writer_(path), timeZoneHours_(timeZoneHours) {
    writer_.Declaration(kGpxXmlVersion, kGpxEncoding);
    const XmlAttribute gpx[] = {{"version", "1.1"}, {"creator", "Norvane"}, {"xmlns", kGpxNamespace}};
    writer_.OpenContainer(0, "gpx", gpx);
  }

  void Write(const PositionReport& report) override {
    // Comes before the track check, so a tracker with no usable position gets no empty track, and
    // a skipped report does not split the track around it. RunExport still counts the report in
    // its progress.
    if (!IsLatitude(report.latitude) || !IsLongitude(report.longitude)) return;
    // The flag is needed because trackName_ starts empty: a first report with an empty name would
    // match it and put its point outside a track. Names in the order A, A, B, A give three tracks.
    if (!trackOpen_ || report.trackerName != trackName_) OpenTrack(report.trackerName);
    const XmlAttribute position[] = {{"lat", report.latitude}, {"lon", report.longitude}};
    writer_.OpenContainer(kPointDepth, "trkpt", position);
    // The GPX schema fixes the order of a point's children, so ele has to come before time.
    if (IsDecimal(report.altitude)) writer_.TextElement(kPointChildDepth, "ele", report.altitude);
    const std::string time = GpsUtcText(report, timeZoneHours_);
    if (!time.empty()) writer_.TextElement(kPointChildDepth, "time", time);
    writer_.CloseContainer(kPointDepth, "trkpt");
  }

  // When no report had a usable position, this still commits a file with an empty gpx element.
  void Finish() override {
    CloseTrack();
    writer_.CloseContainer(0, "gpx");
    writer_.Commit();
  }

 private:
  void OpenTrack(const std::string& name) {
    CloseTrack();
    writer_.OpenContainer(kTrackDepth, "trk");
    writer_.TextElement(kTrackChildDepth, "name", name);
    writer_.OpenContainer(kTrackChildDepth, "trkseg");
    trackName_ = name;
    trackOpen_ = true;
  }

  // Does nothing when no track is open, so OpenTrack can call it before the first track and Finish
  // after none.
  void CloseTrack() {
    if (!trackOpen_) return;
    writer_.CloseContainer(kTrackChildDepth, "trkseg");
    writer_.CloseContainer(kTrackDepth, "trk");
    trackOpen_ = false;
  }

  XmlStreamWriter writer_;
  const int timeZoneHours_;
  bool trackOpen_ = false;
  std::string trackName_;
};

}  // namespace

std::string GpxOutputPath(std::string_view chosenPath) { return OutputPathWithExtension(chosenPath, kGpxExtension); }

ExportResult ExportGpx(const ReportPageSource& pages, std::string_view chosenPath, int timeZoneHours,
                       const ExportProgress& progress) {
  return RunExport(
      pages, GpxOutputPath(chosenPath), kExportGpxOkMessage,
      [timeZoneHours](const std::string& path) { return std::make_unique<GpxFileWriter>(path, timeZoneHours); },
      progress);
}

}  // namespace norvane

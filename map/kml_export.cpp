/*
 * Streams reports into a KML document, one placemark each. The constructor opens the two outer
 * elements, each report is written complete between them, and the finish step closes them in
 * reverse order and commits. Reports don't depend on one another; the writer shares only a fixed
 * altitude text and a reusable string between them.
 */
#include "map/kml_export.h"

#include <memory>

#include "map/export_file.h"
#include "map/xml_stream_writer.h"
#include "platform/number_text.h"

namespace norvane {
namespace {

constexpr std::string_view kKmlExtension = ".kml";
constexpr float kKmlXmlVersion = 1.0f;
constexpr const char* kKmlEncoding = "utf-8";
constexpr double kPlacemarkAltitude = 0.0;

// Depths of the KML tree: kml, Document, Placemark, its children, coordinates.
constexpr int kDocumentDepth = 1;
constexpr int kPlacemarkDepth = 2;
constexpr int kPlacemarkChildDepth = 3;
constexpr int kCoordinatesDepth = 4;

// `scratch` belongs to the caller and is overwritten for each text, so its storage can be reused
// from record to record.
void WritePlacemark(XmlStreamWriter& writer, const PositionReport& report, const std::string& altitude,
                    std::string& scratch) {
  writer.OpenContainer(kPlacemarkDepth, "Placemark");
  writer.TextElement(kPlacemarkChildDepth, "name", report.trackerName);
  scratch.assign("Time : ").append(report.receiveDate).append(":").append(report.receiveTime);
  scratch.append(" , Speed : ").append(report.speed).append(" km");
  writer.TextElement(kPlacemarkChildDepth, "description", scratch);
  writer.OpenContainer(kPlacemarkChildDepth, "Point");
  // KML puts longitude before latitude, for example "121.51,25.03,0.0".
  scratch.assign(report.longitude).append(",").append(report.latitude).append(",").append(altitude);
  writer.TextElement(kCoordinatesDepth, "coordinates", scratch);
  writer.CloseContainer(kPlacemarkChildDepth, "Point");
  writer.CloseContainer(kPlacemarkDepth, "Placemark");
}

class KmlFileWriter : public ReportFileWriter {
 public:
  // The altitude is formatted once, as "0.0", and used for every placemark; the report's own
  // altitude is not exported.
  explicit KmlFileWriter(const std::string& path) : writer_(path), altitude_(FormatFixed(kPlacemarkAltitude, 1)) {
    writer_.Declaration(kKmlXmlVersion, kKmlEncoding);
    const XmlAttribute kmlNamespace[] = {{"xmlns", kKmlNamespace}};
    writer_.OpenContainer(0, "kml", kmlNamespace);
    writer_.OpenContainer(kDocumentDepth, "Document");
  }

  void Write(const PositionReport& report) override { WritePlacemark(writer_, report, altitude_, scratch_); }

  void Finish() override {
    // Inner element first, with the commit only after both closing tags are written.
    writer_.CloseContainer(kDocumentDepth, "Document");
    writer_.CloseContainer(0, "kml");
    writer_.Commit();
  }

 private:
  XmlStreamWriter writer_;
  const std::string altitude_;
  std::string scratch_;
};

}  // namespace

std::string KmlOutputPath(std::string_view chosenPath) { return OutputPathWithExtension(chosenPath, kKmlExtension); }

KmlExportResult ExportKml(const ReportPageSource& pages, std::string_view chosenPath, const KmlProgress& progress) {
  // The factory captures nothing, since this format writes the stored local times and needs no
  // time zone.
  return RunExport(
      pages, KmlOutputPath(chosenPath), kExportKmlOkMessage,
      [](const std::string& path) { return std::make_unique<KmlFileWriter>(path); }, progress);
}

}  // namespace norvane

#include "map/kml_export.h"

#include <cctype>

#include "map/xml_exception.h"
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

bool EndsWithKml(std::string_view path) {
  if (path.size() < kKmlExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kKmlExtension.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kKmlExtension[i]) return false;
  }
  return true;
}

void WritePlacemark(XmlStreamWriter& writer, const PositionReport& report, const std::string& altitude,
                    std::string& scratch) {
  writer.OpenContainer(kPlacemarkDepth, "Placemark");
  writer.TextElement(kPlacemarkChildDepth, "name", report.trackerName);
  scratch.assign("Time : ").append(report.receiveDate).append(":").append(report.receiveTime);
  scratch.append(" , Speed : ").append(report.speed).append(" km");
  writer.TextElement(kPlacemarkChildDepth, "description", scratch);
  writer.OpenContainer(kPlacemarkChildDepth, "Point");
  scratch.assign(report.longitude).append(",").append(report.latitude).append(",").append(altitude);
  writer.TextElement(kCoordinatesDepth, "coordinates", scratch);
  writer.CloseContainer(kPlacemarkChildDepth, "Point");
  writer.CloseContainer(kPlacemarkDepth, "Placemark");
}

}  // namespace

std::string KmlOutputPath(std::string_view chosenPath) {
  std::string path(chosenPath);
  if (!EndsWithKml(path)) path.append(kKmlExtension);
  return path;
}

KmlExportResult ExportKml(const ReportPageSource& pages, std::string_view chosenPath, const KmlProgress& progress) {
  KmlExportResult result;
  if (pages.PageCount() == 0) {
    result.message = kNoDataForExportMessage;
    return result;
  }
  result.outputPath = KmlOutputPath(chosenPath);
  size_t total = 0;
  for (size_t i = 0; i < pages.PageCount(); ++i) total += pages.Page(i).size();

  try {
    XmlStreamWriter writer(result.outputPath);
    writer.Declaration(kKmlXmlVersion, kKmlEncoding);
    const XmlAttribute kmlNamespace[] = {{"xmlns", kKmlNamespace}};
    writer.OpenContainer(0, "kml", kmlNamespace);
    writer.OpenContainer(kDocumentDepth, "Document");
    const std::string altitude = FormatFixed(kPlacemarkAltitude, 1);
    std::string scratch;
    size_t written = 0;
    for (size_t i = 0; i < pages.PageCount(); ++i) {
      for (const PositionReport& report : pages.Page(i)) WritePlacemark(writer, report, altitude, scratch);
      written += pages.Page(i).size();
      if (progress) progress(written, total);
    }
    writer.CloseContainer(kDocumentDepth, "Document");
    writer.CloseContainer(0, "kml");
    writer.Commit();
  } catch (const CXMLException& error) {
    result.message = error.message();
    return result;
  }
  result.written = true;
  result.message = kExportKmlOkMessage;
  return result;
}

}  // namespace norvane

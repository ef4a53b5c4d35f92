/*
 * Picks an exporter in two steps: a name becomes an enum value, and that value selects the
 * exporter to call.
 */
#include "map/history_export.h"

#include "map/csv_export.h"
#include "map/gpx_export.h"
#include "map/kml_export.h"

namespace norvane {

// The match is exact and case-sensitive, so "KML" gives nothing.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
  if (name == "kml") return ExportFormat::kKml;
  if (name == "gpx") return ExportFormat::kGpx;
  if (name == "csv") return ExportFormat::kCsv;
  return std::nullopt;
}

ExportResult ExportHistory(ExportFormat format, const ReportPageSource& pages, std::string_view chosenPath,
                           int timeZoneHours, const ExportProgress& progress) {
  switch (format) {
    case ExportFormat::kGpx: return ExportGpx(pages, chosenPath, timeZoneHours, progress);
    case ExportFormat::kCsv: return ExportCsv(pages, chosenPath, timeZoneHours, progress);
    // Leaves the switch for the call below, which also gives the function a return on the path
    // after the switch.
    case ExportFormat::kKml: break;
  }
  return ExportKml(pages, chosenPath, progress);
}

}  // namespace norvane

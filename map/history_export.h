#pragma once
// The formats a query result exports to, by name, for the command line and
// the desktop: each goes to its own exporter.
//
// Thread contract: one thread at a time.
#include <optional>
#include <string_view>

#include "map/export_run.h"

namespace norvane {

enum class ExportFormat { kKml, kGpx, kCsv };

// "kml", "gpx" or "csv"; nothing for any other name.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

// The export of `format`. `timeZoneHours` (the TIMEZONE setting) gives GPX and
// CSV their UTC times; KML shows the stored local times and does not use it.
ExportResult ExportHistory(ExportFormat format, const ReportPageSource& pages, std::string_view chosenPath,
                           int timeZoneHours, const ExportProgress& progress = {});

}  // namespace norvane

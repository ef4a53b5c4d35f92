#pragma once
// GPX 1.1 export of a query result: one trk per tracker (a new one whenever
// the tracker name changes in query order), named after it, holding one
// trkseg with a trkpt per report: lat/lon as stored, ele from the altitude
// and time as the UTC time of the GPS fix. Written by the program's own XML
// writer and streamed page by page like the KML export.
//
// GPX has no way to carry a position outside latitude -90..90 and longitude
// -180 up to (not including) 180, or one that is not a number, so such
// reports are left out; an altitude that is not a number gives no ele and a
// report without a GPS date no time.
//
// Thread contract: one thread at a time.
#include <string>
#include <string_view>

#include "map/export_run.h"

namespace norvane {

inline constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";
inline constexpr const char* kExportGpxOkMessage = "Export GPX file OK !";

// ".gpx" appended unless the name already ends with it in any case.
std::string GpxOutputPath(std::string_view chosenPath);

// Writes `pages` to GpxOutputPath(chosenPath). `timeZoneHours` is the TIMEZONE
// setting the reports were stored under (see map/report_utc_time.h). Never
// throws for a file error.
ExportResult ExportGpx(const ReportPageSource& pages, std::string_view chosenPath, int timeZoneHours,
                       const ExportProgress& progress = {});

}  // namespace norvane

#pragma once
// CSV export of a query result (RFC 4180: CR LF line ends, a field with a
// comma, quote, CR or LF quoted and its quotes doubled; UTF-8 without a byte
// order mark), streamed page by page like the KML export.
//
// A header row, then one row per report in query order with the columns of
// kCsvExportColumns: every field the report record carries, as stored, plus
// gps_utc, the UTC time of the GPS fix (see map/report_utc_time.h), because
// the stored GPS date and time are shifted by the TIMEZONE setting.
//
// Thread contract: one thread at a time.
#include <array>
#include <string>
#include <string_view>

#include "map/export_run.h"

namespace norvane {

inline constexpr const char* kExportCsvOkMessage = "Export CSV file OK !";

inline constexpr std::array<const char*, 17> kCsvExportColumns = {
    "name",       "imei",      "phone",     "report_kind", "local_date",  "local_time",
    "gps_date",   "gps_time",  "gps_utc",   "gps_status",  "latitude",    "longitude",
    "altitude_m", "speed_kmh", "course",    "satellites",  "hdop"};

// ".csv" appended unless the name already ends with it in any case.
std::string CsvOutputPath(std::string_view chosenPath);

// Writes `pages` to CsvOutputPath(chosenPath). `timeZoneHours` is the TIMEZONE
// setting the reports were stored under. Never throws for a file error.
ExportResult ExportCsv(const ReportPageSource& pages, std::string_view chosenPath, int timeZoneHours,
                       const ExportProgress& progress = {});

}  // namespace norvane

// norvane-cli export: a tracker's stored reports over a time range written as
// KML, GPX 1.1 or CSV by the same exports as the desktop's "Export" button.
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/history_export_command.h"

namespace norvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: norvane-cli export NAME OUTPUT --from TIME --to TIME [--type tracker|local] --format kml|gpx|csv\n"
    "Writes the stored reports of tracker NAME to OUTPUT in the chosen format (\".kml\", \".gpx\" or\n"
    "\".csv\" is appended unless the name already ends with it):\n"
    "  kml  one placemark per report, as export-kml and the desktop write it\n"
    "  gpx  GPX 1.1, one track per tracker, a point per report with its altitude and UTC GPS time\n"
    "  csv  RFC 4180 with a header row: name, imei, phone, report_kind, local_date, local_time,\n"
    "       gps_date, gps_time, gps_utc, gps_status, latitude, longitude, altitude_m, speed_kmh,\n"
    "       course, satellites, hdop\n"
    "TIME is \"YYYY-MM-DD HH:MM:SS\" (or a bare date for midnight); both ends are excluded.\n"
    "--type tracker compares it with the GPS date and time the reports show (default), local with the\n"
    "local time the report arrived. UTC times take the TIMEZONE setting off the stored GPS time.\n";

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunHistoryExport({"export", kUsage, nullptr}, args, out, err);
}

}  // namespace

extern const CliCommand kExportCommand;  // listed in main.cpp's table
const CliCommand kExportCommand = {"export", "write a tracker's stored reports as KML, GPX or CSV", &RunExport};

}  // namespace norvane::cli

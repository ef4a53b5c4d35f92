// norvane-cli export-kml: a tracker's stored reports over a time range,
// queried as the query tool does and written by the same KML export as the
// desktop's "Export" button.
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/history_export_command.h"

namespace norvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: norvane-cli export-kml NAME OUTPUT --from TIME --to TIME [--type tracker|local]\n"
    "Writes one placemark per stored report of tracker NAME to OUTPUT (\".kml\" is appended unless\n"
    "the name already ends with it). TIME is \"YYYY-MM-DD HH:MM:SS\" (or a bare date for midnight);\n"
    "both ends are excluded. --type tracker compares it with the GPS date and time the reports show\n"
    "(default), local with the local time the report arrived.\n";

int RunExportKml(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunHistoryExport({"export-kml", kUsage, "kml"}, args, out, err);
}

}  // namespace

extern const CliCommand kExportKmlCommand;  // listed in main.cpp's table
const CliCommand kExportKmlCommand = {"export-kml", "write a tracker's stored reports as a KML file", &RunExportKml};

}  // namespace norvane::cli

// norvane-cli export-kml: a tracker's stored reports over a time range,
// queried as the query tool does and written by the same KML export as the
// desktop's "Export" button.
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/store_cli_support.h"
#include "map/kml_export.h"
#include "store/query_tool.h"

namespace norvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: norvane-cli export-kml NAME OUTPUT --from TIME --to TIME [--type tracker|local]\n"
    "Writes one placemark per stored report of tracker NAME to OUTPUT (\".kml\" is appended unless\n"
    "the name already ends with it). TIME is \"YYYY-MM-DD HH:MM:SS\" (or a bare date for midnight);\n"
    "both ends are excluded. --type tracker compares it with the GPS date and time the reports show\n"
    "(default), local with the local time the report arrived.\n";

QueryRequest RequestOf(const ParsedOptions& options) {
  if (options.positional.size() != 2) throw std::invalid_argument("give a tracker name and an output file (see --help)");
  return QueryRequestOf(options);
}

int RunExportKml(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || std::find(args.begin(), args.end(), "--help") != args.end() || args[0] == "-h") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  return RunReportingErrors("export-kml", err, [&] {
    const ParsedOptions options = ParseOptions(args, {"--from", "--to", "--type"}, {});
    const QueryRequest request = RequestOf(options);  // refuse bad arguments before touching the database
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    TrackerRegistry registry(*pool);
    registry.Load();
    PositionLog log(*pool);
    QueryTool tool(log, registry);
    const QueryOutcome found = tool.Find(request);
    if (!found.ok()) {
      err << "norvane-cli export-kml: " << found.message << "\n";
      return 1;
    }
    const bool showProgress = ::isatty(STDERR_FILENO) != 0;
    const KmlExportResult result =
        ExportKml(PageListSource(tool.result().pages()), options.positional[1], [&](size_t done, size_t total) {
          if (showProgress) err << "\rExporting " << done << "/" << total << std::flush;
        });
    if (showProgress) err << "\n";
    if (!result.written) {
      err << "norvane-cli export-kml: " << result.message << " " << result.outputPath
          << " (check that the folder exists and is writable)\n";
      return 1;
    }
    out << result.message << " " << tool.result().totalRecords() << " placemarks in " << result.outputPath << "\n";
    return 0;
  });
}

}  // namespace

extern const CliCommand kExportKmlCommand;  // listed in main.cpp's table
const CliCommand kExportKmlCommand = {"export-kml", "write a tracker's stored reports as a KML file", &RunExportKml};

}  // namespace norvane::cli

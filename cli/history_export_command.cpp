/*
 * Runs one tracker's time-range query and writes the reports found to a file, for commands that
 * differ only in name, usage text and whether their format is fixed. RunHistoryExport turns the
 * arguments into a request and a format, then opens the store and lets QueryTool::Find collect the
 * pages. ExportHistory reads those pages from the tool, and the success line takes its count from
 * there too, so the tool must live until the end. A failed query or an unwritten file exits with
 * 1.
 */
#include "cli/history_export_command.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "cli/store_cli_support.h"
#include "map/history_export.h"
#include "settings/settings.h"
#include "store/query_tool.h"

namespace norvane::cli {
namespace {

constexpr const char* kFormatChoices = "kml, gpx or csv";

QueryRequest RequestOf(const ParsedOptions& options) {
  if (options.positional.size() != 2) throw std::invalid_argument("give a tracker name and an output file (see --help)");
  return QueryRequestOf(options);
}

// A command's fixed format wins; export-kml passes "kml", while export passes null and so makes
// --format mandatory. The first check also guarantees that `chosen` is not null when it is
// dereferenced below.
ExportFormat FormatOf(const HistoryExportCommand& command, const ParsedOptions& options) {
  const std::string* chosen = options.Value("--format");
  if (!command.fixedFormat && !chosen) {
    throw std::invalid_argument(std::string("--format is required: ") + kFormatChoices);
  }
  const std::string name = command.fixedFormat ? command.fixedFormat : *chosen;
  const std::optional<ExportFormat> format = ExportFormatNamed(name);
  if (!format) throw std::invalid_argument("--format '" + name + "' is not one of " + kFormatChoices);
  return *format;
}

// What the success line counts: KML has always said placemarks.
const char* CountedAs(ExportFormat format) { return format == ExportFormat::kKml ? "placemarks" : "reports"; }

}  // namespace

int RunHistoryExport(const HistoryExportCommand& command, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
  // --help is honoured anywhere on the line, -h only as the first argument.
  if (args.empty() || std::find(args.begin(), args.end(), "--help") != args.end() || args[0] == "-h") {
    (args.empty() ? err : out) << command.usage;
    return args.empty() ? 2 : 0;
  }
  const std::string prefix = std::string("norvane-cli ") + command.name + ": ";
  return RunReportingErrors(command.name, err, [&] {
    std::set<std::string> valueOptions = {"--from", "--to", "--type"};
    // With a fixed format, --format is not among the accepted options, so it cannot contradict the
    // command.
    if (!command.fixedFormat) valueOptions.insert("--format");
    const ParsedOptions options = ParseOptions(args, valueOptions, {});
    // Bad arguments are refused before the database is touched.
    const QueryRequest request = RequestOf(options);
    const ExportFormat format = FormatOf(command, options);
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    TrackerRegistry registry(*pool);
    registry.Load();
    PositionLog log(*pool);
    QueryTool tool(log, registry);
    const QueryOutcome found = tool.Find(request);
    if (!found.ok()) {
      err << prefix << found.message << "\n";
      return 1;
    }
    // The counter is drawn only on a terminal, which keeps carriage returns out of a redirected
    // stderr.
    const bool showProgress = ::isatty(STDERR_FILENO) != 0;
    const ExportResult result =
        ExportHistory(format, PageListSource(tool.result().pages()), options.positional[1], LoadSettings().timeZone,
                      [&](size_t done, size_t total) {
                        if (showProgress) err << "\rExporting " << done << "/" << total << std::flush;
                      });
    // Ends the line that "\r" kept redrawing, so the next message does not run into the counter.
    if (showProgress) err << "\n";
    if (!result.written) {
      err << prefix << result.message << " " << result.outputPath
          << " (check that the folder exists and is writable)\n";
      return 1;
    }
    // The path comes from the result and not from the argument, because the export may have
    // appended the extension.
    out << result.message << " " << tool.result().totalRecords() << " " << CountedAs(format) << " in "
        << result.outputPath << "\n";
    return 0;
  });
}

}  // namespace norvane::cli

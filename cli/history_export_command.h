#pragma once
// What export-kml and export share: the arguments (NAME OUTPUT --from --to
// [--type]), the query, the progress line on a terminal and the outcome lines.
#include <ostream>
#include <string>
#include <vector>

namespace norvane::cli {

struct HistoryExportCommand {
  const char* name;   // "export-kml"
  const char* usage;  // printed for --help or no arguments
  // The one format written, or nullptr when --format chooses it.
  const char* fixedFormat;
};

int RunHistoryExport(const HistoryExportCommand& command, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

}  // namespace norvane::cli

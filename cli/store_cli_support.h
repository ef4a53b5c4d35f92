#pragma once
// What the trackers and history subcommands share: their option parsing, the
// opened data store, and table/CSV output.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "store/connection_pool.h"
#include "store/query_tool.h"
#include "store/tracker_registry.h"

namespace norvane::cli {

// "--name value" pairs and bare flags after the action word; positional words in order.
struct ParsedOptions {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> positional;

  const std::string* Value(const std::string& name) const;
};

// Throws std::invalid_argument naming the unknown option or a missing value.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                           const std::set<std::string>& flagOptions);

// The database of the settings (DATABASEDSN), registered and created as the
// desktop program does at start. Throws CGOdbcEx.
std::unique_ptr<ConnectionPool> OpenStoreForCli(std::ostream& err);

// The registered tracker called `name`; throws std::invalid_argument saying
// where to find the names when there is none.
TrackerRecord NamedTracker(const TrackerRegistry& registry, const std::string& name);

// "2008-06-27 13:05:09", "2008/06/27 13:05", "2008-06-27T13:05:09" or a bare date (midnight).
std::optional<LocalDateTime> ParseLocalDateTime(const std::string& text);

// The query of the history commands: tracker name (first positional word),
// --type tracker|local and the required --from/--to local times.
// Throws std::invalid_argument with a one-line message.
QueryRequest QueryRequestOf(const ParsedOptions& options);

// Rows under a heading line, columns padded to their widest cell; or CSV (RFC 4180 quoting).
void PrintRows(std::ostream& out, const std::vector<std::string>& heading,
               const std::vector<std::vector<std::string>>& rows, bool csv);

// Runs `body`, turning every failure into one error line and exit code 1.
int RunReportingErrors(const char* command, std::ostream& err, const std::function<int()>& body);

}  // namespace norvane::cli

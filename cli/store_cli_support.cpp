#include "cli/store_cli_support.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/csv_field.h"
#include "platform/number_text.h"
#include "settings/settings.h"
#include "store/cg_odbc_ex.h"
#include "store/data_source.h"

namespace norvane::cli {
namespace {

class StreamNotice : public DataStoreNotice {
 public:
  explicit StreamNotice(std::ostream& err) : err_(err) {}
  void ShowError(const std::string& text) override { err_ << "norvane-cli: " << text << "\n"; }

 private:
  std::ostream& err_;
};

std::string OneLine(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
  return text;
}

std::string CsvCell(const std::string& cell) {
  std::string field;
  AppendCsvField(field, cell);
  return field;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

const std::string* ParsedOptions::Value(const std::string& name) const {
  const auto found = values.find(name);
  return found == values.end() ? nullptr : &found->second;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                           const std::set<std::string>& flagOptions) {
  ParsedOptions parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      parsed.positional.push_back(arg);
    } else if (valueOptions.count(arg)) {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      parsed.values[arg] = args[++i];
    } else if (flagOptions.count(arg)) {
      parsed.flags.insert(arg);
    } else {
      throw std::invalid_argument("unknown option " + arg + " (see --help)");
    }
  }
  return parsed;
}

TrackerRecord NamedTracker(const TrackerRegistry& registry, const std::string& name) {
  const std::optional<size_t> index = registry.IndexOfName(name);
  if (!index) throw std::invalid_argument("no tracker named '" + name + "' (see norvane-cli trackers list)");
  return registry.Snapshot()[*index];
}

std::unique_ptr<ConnectionPool> OpenStoreForCli(std::ostream& err) {
  StreamNotice notice(err);
  const Settings settings = LoadSettings();
  return std::make_unique<ConnectionPool>(OpenDataStore(settings.databaseDsn, notice));
}

std::optional<LocalDateTime> ParseLocalDateTime(const std::string& text) {
  LocalDateTime time;
  char dateSeparator1 = 0, dateSeparator2 = 0, between = 0;
  int consumed = 0;
  const int dateFields = std::sscanf(text.c_str(), "%4d%c%2d%c%2d%n", &time.year, &dateSeparator1, &time.month,
                                     &dateSeparator2, &time.day, &consumed);
  if (dateFields != 5 || dateSeparator1 != dateSeparator2 || (dateSeparator1 != '-' && dateSeparator1 != '/')) {
    return std::nullopt;
  }
  const std::string rest = text.substr(static_cast<size_t>(consumed));
  if (!rest.empty()) {
    int restConsumed = 0;
    const int timeFields = std::sscanf(rest.c_str(), "%c%2d:%2d%n:%2d%n", &between, &time.hour, &time.minute,
                                       &restConsumed, &time.second, &restConsumed);
    if (timeFields < 3 || (between != ' ' && between != 'T') || static_cast<size_t>(restConsumed) != rest.size()) {
      return std::nullopt;
    }
  }
  if (!InRange(time.month, 1, 12) || !InRange(time.day, 1, 31) || !InRange(time.hour, 0, 23) ||
      !InRange(time.minute, 0, 59) || !InRange(time.second, 0, 60)) {
    return std::nullopt;
  }
  return time;
}

void PrintRows(std::ostream& out, const std::vector<std::string>& heading,
               const std::vector<std::vector<std::string>>& rows, bool csv) {
  if (csv) {
    auto line = [&](const std::vector<std::string>& cells) {
      for (size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << CsvCell(cells[i]);
      out << "\r\n";
    };
    line(heading);
    for (const auto& row : rows) line(row);
    return;
  }
  std::vector<size_t> widths(heading.size());
  for (size_t i = 0; i < heading.size(); ++i) widths[i] = heading[i].size();
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
      text += cells[i];
      if (i + 1 < cells.size()) text += std::string(widths[i] - cells[i].size() + 2, ' ');
    }
    out << text << "\n";
  };
  line(heading);
  for (const auto& row : rows) line(row);
}

int RunReportingErrors(const char* command, std::ostream& err, const std::function<int()>& body) {
  try {
    return body();
  } catch (const CGOdbcEx& e) {
    err << "norvane-cli " << command << ": database error: " << OneLine(e.what())
        << " (check the data source named by DATABASEDSN)\n";
  } catch (const std::exception& e) {
    err << "norvane-cli " << command << ": " << OneLine(e.what()) << "\n";
  }
  return 1;
}

namespace {

LocalDateTime RequiredTime(const ParsedOptions& options, const char* name) {
  const std::string* text = options.Value(name);
  if (!text) throw std::invalid_argument(std::string(name) + " is required (see --help)");
  const std::optional<LocalDateTime> time = ParseLocalDateTime(*text);
  if (!time) throw std::invalid_argument(std::string(name) + " '" + *text + "' is not a YYYY-MM-DD HH:MM:SS time");
  return *time;
}

}  // namespace

QueryRequest QueryRequestOf(const ParsedOptions& options) {
  QueryRequest request;
  request.trackerName = options.positional.at(0);
  const std::string* type = options.Value("--type");
  if (type && *type != "tracker" && *type != "local") throw std::invalid_argument("--type takes tracker or local");
  request.typeIndex = type && *type == "local" ? 1 : 0;
  request.start = RequiredTime(options, "--from");
  request.end = RequiredTime(options, "--to");
  return request;
}

}  // namespace norvane::cli

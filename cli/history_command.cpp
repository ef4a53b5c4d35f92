// norvane-cli history query|delete: the position log of one tracker over a
// time range, as the query tool finds and deletes it.
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/store_cli_support.h"
#include "store/query_tool.h"

namespace norvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: norvane-cli history query NAME --from TIME --to TIME [--type tracker|local] [--page N] [--csv]\n"
    "       norvane-cli history delete NAME --from TIME --to TIME [--type tracker|local]\n"
    "TIME is \"YYYY-MM-DD HH:MM:SS\" (or a bare date for midnight); both ends are excluded.\n"
    "--type tracker compares it with the GPS date and time the reports show (default), local with the\n"
    "local time the report arrived.\n"
    "--page N prints page N (200 reports a page) with its counters instead of every report.\n";

// The columns of the "Query Result" list.
const std::vector<std::string> kHeading = {"Name",         "Source_Tel",      "Local_Date",    "Local_Time",
                                           "Gps_lat",      "Gps_lon",         "Gps_date",      "gps_time",
                                           "gps_status",   "gps_altitude(M)", "gps_speed(km)", "gps_direciton",
                                           "sat_number",   "HDOP"};

// The order must match kHeading cell for cell, 14 in each, because PrintRows gets the two
// separately. The "HDOP" column is filled from messageStatus.
std::vector<std::string> Cells(const PositionReport& r) {
  return {r.trackerName, r.trackerPhone, r.receiveDate, r.receiveTime, r.latitude,  r.longitude,  r.gpsDate,
          r.gpsTime,     r.gpsStatus,    r.altitude,    r.speed,       r.direction, r.satellites, r.messageStatus};
}

// Used twice per run: once in RunHistory just to provoke the exceptions early, and again in Query
// or Delete for the actual request.
QueryRequest RequestOf(const ParsedOptions& options) {
  if (options.positional.size() != 1) throw std::invalid_argument("give one tracker name (see --help)");
  return QueryRequestOf(options);
}

// Returns the page as the user counts, from 1; 0 means --page was not given and every report is
// wanted.
int PageNumber(const ParsedOptions& options) {
  const std::string* text = options.Value("--page");
  if (!text) return 0;
  // The order matters: std::stoi runs only on one to nine digits. The largest such value,
  // 999999999, fits a 32-bit int, so the conversion cannot throw, while "0" is left for the last
  // test to refuse.
  if (text->empty() || text->find_first_not_of("0123456789") != std::string::npos || text->size() > 9 ||
      std::stoi(*text) < 1) {
    throw std::invalid_argument("--page takes a page number from 1");
  }
  return std::stoi(*text);
}

int Query(const ParsedOptions& options, QueryTool& tool, std::ostream& out, std::ostream& err) {
  // Parsed ahead of Find, so a malformed page number is refused before the query runs.
  const int page = PageNumber(options);
  const QueryOutcome outcome = tool.Find(RequestOf(options));
  if (!outcome.ok()) {
    err << "norvane-cli history: " << outcome.message << "\n";
    return 1;
  }
  // A reference into the tool, which keeps the pages that Find has just filled; ShowPage below
  // therefore moves the tool's own current page.
  QueryPages& pages = tool.result();
  const bool csv = options.flags.count("--csv") > 0;
  std::vector<std::vector<std::string>> rows;
  if (page > 0) {
    // ShowPage counts from 0, so --page 1 asks for page 0. It has to succeed before CurrentPage
    // and the page counters below are read, as they describe the page it selected.
    if (!pages.ShowPage(page - 1)) {
      throw std::invalid_argument("there is no page " + std::to_string(page) + " (pages: " +
                                  std::to_string(pages.pageCount()) + ")");
    }
    for (const PositionReport& report : pages.CurrentPage()) rows.push_back(Cells(report));
  } else {
    for (const auto& onePage : pages.pages()) {
      for (const PositionReport& report : onePage) rows.push_back(Cells(report));
    }
  }
  PrintRows(out, kHeading, rows, csv);
  // The totals are left out of CSV so that the output holds nothing but the heading and the rows.
  if (!csv) {
    out << "Total records : " << pages.TotalRecordsText() << "\n";
    if (page > 0) {
      out << "Page number : " << pages.PageNumberText() << "\nPage records : " << pages.PageRecordsText() << "\n";
    }
  }
  return 0;
}

// Deletes everything the request matches without a prior Find and without asking; the number
// printed is the outcome's row count.
int Delete(const ParsedOptions& options, QueryTool& tool, std::ostream& out, std::ostream& err) {
  const QueryOutcome outcome = tool.Delete(RequestOf(options));
  if (!outcome.ok()) {
    err << "norvane-cli history: " << outcome.message << "\n";
    return 1;
  }
  out << "Deleted " << outcome.rows << " reports.\n";
  return 0;
}

int RunHistory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string action = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  return RunReportingErrors("history", err, [&] {
    // The action is checked before --help is looked for, so `history foo --help` is an error and
    // not a help page.
    if (action != "query" && action != "delete") {
      throw std::invalid_argument("unknown action '" + action + "' (query or delete)");
    }
    // RunHistory's first test sees --help only in first place; this one covers `history query
    // --help`. It must precede ParseOptions, whose option lists do not include --help.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
      out << kUsage;
      return 0;
    }
    const bool query = action == "query";
    // --page and --csv shape printed output, so they are listed for query only; a delete covers
    // the whole time range.
    const ParsedOptions options =
        ParseOptions(rest, query ? std::set<std::string>{"--from", "--to", "--type", "--page"}
                                 : std::set<std::string>{"--from", "--to", "--type"},
                     query ? std::set<std::string>{"--csv"} : std::set<std::string>{});
    RequestOf(options);  // refuse bad arguments before touching the database
    // Declaration order is lifetime order: the registry and the log use the pool, and the tool
    // uses both, so each is destroyed before what it depends on. The registry is loaded before the
    // tool can run a request.
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    TrackerRegistry registry(*pool);
    registry.Load();
    PositionLog log(*pool);
    QueryTool tool(log, registry);
    return query ? Query(options, tool, out, err) : Delete(options, tool, out, err);
  });
}

}  // namespace

extern const CliCommand kHistoryCommand;  // listed in main.cpp's table
const CliCommand kHistoryCommand = {"history", "query or delete a tracker's stored reports", &RunHistory};

}  // namespace norvane::cli

/*
 * Turns the query form's fields into a LogRange and runs it against the log. Find and Delete both
 * go through RangeOf, so they select by the same rules; Find fills the pages, Delete empties them.
 */
#include "store/query_tool.h"

#include <ctime>

#include "protocol/tracker_time.h"

namespace norvane {

int64_t LocalTimeBound(const LocalDateTime& time) {
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0.
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  fields.tm_isdst = -1;  // the system decides whether daylight saving applies
  // mktime also carries over fields out of range: 31 April becomes 1 May.
  return std::mktime(&fields);
}

int64_t TrackerTimeBound(const LocalDateTime& time) {
  return TrackerTimeValue({time.year, time.month, time.day, time.hour, time.minute, time.second});
}

std::string CountryCodeColumn(const Country& country) { return "+" + country.code; }

QueryTool::QueryTool(PositionLog& log, const TrackerRegistry& registry) : log_(log), registry_(registry) {}

std::optional<LogRange> QueryTool::RangeOf(const QueryRequest& request) const {
  LogRange range;
  range.imei = registry_.ImeiOfName(request.trackerName);
  if (range.imei.empty()) return std::nullopt;
  range.type = LogTimeTypeOfIndex(request.typeIndex);
  const auto bound = range.type == LogTimeType::kTrackerTime ? TrackerTimeBound : LocalTimeBound;
  range.from = bound(request.start);
  range.to = bound(request.end);
  return range;
}

QueryOutcome QueryTool::Find(const QueryRequest& request) {
  // Cleared before the name is looked up, so no failed search leaves old rows on show.
  pages_.Clear();
  const std::optional<LogRange> range = RangeOf(request);
  if (!range) return {kNoImeiFoundText, 0};
  try {
    log_.Query(*range, [&](PositionReport&& report) {
      // Rows read from the log carry no tracker name, so the requested one is filled in.
      report.trackerName = request.trackerName;
      pages_.Append(std::move(report));
    });
  } catch (...) {
    pages_.Clear();  // a half-read result would pass for a whole one
    throw;
  }
  pages_.Finish();
  const auto rows = static_cast<long long>(pages_.totalRecords());
  // Finish has added an empty page, but none is made current.
  if (rows == 0) return {kNoDataFoundText, 0};
  pages_.ShowPage(0);
  return {"", rows};
}

QueryOutcome QueryTool::Delete(const QueryRequest& request) {
  const std::optional<LogRange> range = RangeOf(request);
  if (!range) return {kNoImeiFoundText, 0};
  const long long deleted = log_.Delete(*range);
  // Reached only after the delete succeeded; an exception leaves the pages as they were.
  pages_.Clear();
  return {"", deleted};
}

}  // namespace norvane

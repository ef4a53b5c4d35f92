#pragma once
// The query tool's operations (Find, Delete, paging, Locate) without its
// window: the desktop and the CLI fill in the fields and show what comes back.
//
// Thread contract: one thread (the main window's); the registry it reads is
// thread-safe.
#include <cstdint>
#include <optional>
#include <string>

#include "store/position_log.h"
#include "store/query_pages.h"
#include "store/tracker_registry.h"

namespace norvane {

inline constexpr const char* kNoImeiFoundText = "No IMEI found";
inline constexpr const char* kNoDataFoundText = "No data found";
inline constexpr const char* kDeleteSelectedDataQuestion = "Delete all the selected data";
inline constexpr const char* kIncorrectCoordinateText = "Incorrect coordinate";
inline constexpr const char* kTrackerTimeItem = "Tracker Time";  // type index 0
inline constexpr const char* kLocalTimeItem = "Local Time";      // type index 1

// A local wall-clock time as the date and time pickers give it.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Seconds since 1970 of a local time, daylight saving decided by the system:
// the scale of receive_time_long ("Local Time").
int64_t LocalTimeBound(const LocalDateTime& time);
// The same date and time on the scale of gps_time_long ("Tracker Time"): read
// as the GPS date and time a report shows, whatever the host's zone.
int64_t TrackerTimeBound(const LocalDateTime& time);

struct QueryRequest {
  std::string trackerName;
  int typeIndex = 0;  // 0 "Tracker Time", any other "Local Time"
  LocalDateTime start;
  LocalDateTime end;
};

// Empty message = success; otherwise the text to show.
struct QueryOutcome {
  std::string message;
  long long rows = 0;  // rows found (Find) or deleted (Delete)
  bool ok() const { return message.empty(); }
};

class QueryTool {
 public:
  QueryTool(PositionLog& log, const TrackerRegistry& registry);

  // Clears the result, queries and shows page 0; "No IMEI found" or "No data found".
  QueryOutcome Find(const QueryRequest& request);
  // Deletes the range (after the caller asked kDeleteSelectedDataQuestion) and
  // clears the result; "No IMEI found" leaves the result as it was.
  QueryOutcome Delete(const QueryRequest& request);

  QueryPages& result() { return pages_; }
  const QueryPages& result() const { return pages_; }

 private:
  std::optional<LogRange> RangeOf(const QueryRequest& request) const;

  PositionLog& log_;
  const TrackerRegistry& registry_;
  QueryPages pages_;
};

// A coordinate for Locate, in decimal degrees.
struct Coordinate {
  double latitude = 0;
  double longitude = 0;
};

struct LocateOutcome {
  std::optional<Coordinate> coordinate;  // set when valid
  std::string message;                   // "Incorrect coordinate" when out of range
};

// Reads the two Locate fields: "N2502.3456"/"E12130.5000" degree-and-minute
// texts, or signed decimal degrees. Both empty-or-either-empty gives nothing
// and no message.
LocateOutcome ParseLocateCoordinate(const std::string& latitude, const std::string& longitude);

// "+" followed by the code, as the country list shows it.
std::string CountryCodeColumn(const Country& country);

}  // namespace norvane

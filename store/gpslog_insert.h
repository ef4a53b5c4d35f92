#pragma once
// The insert of gpslog rows, shared by both ways reports are stored
// (PostgreSQL's column arrays and the embedded database's own library):
// which report field goes in which column, how a text is made to fit its
// column, and the embedded database's statement.
//
// Thread contract: constants and pure functions.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/position_report.h"
#include "store/schema_columns.h"

namespace norvane {

// One gpslog column and the report field it holds: a text, cut to the
// column's characters so that whatever a tracker sends can be stored, or a time.
struct GpslogReportColumn {
  const char* name;
  std::string PositionReport::*text;
  int64_t PositionReport::*time;
  size_t maxCharacters;
};

namespace gpslog_insert_detail {
constexpr GpslogReportColumn Text(const char* name, std::string PositionReport::*field) {
  return {name, field, nullptr, static_cast<size_t>(GpslogTextLength(name))};
}
constexpr GpslogReportColumn Time(const char* name, int64_t PositionReport::*field) {
  return {name, nullptr, field, 0};
}
}  // namespace gpslog_insert_detail

// In statement order; the report key (store/report_key.h) follows as the last value.
inline constexpr GpslogReportColumn kGpslogReportColumns[] = {
    gpslog_insert_detail::Text("imei", &PositionReport::imei),
    gpslog_insert_detail::Text("source_tel", &PositionReport::trackerPhone),
    gpslog_insert_detail::Text("receive_date", &PositionReport::receiveDate),
    gpslog_insert_detail::Text("receive_time", &PositionReport::receiveTime),
    gpslog_insert_detail::Time("receive_time_long", &PositionReport::receiveTimeLong),
    gpslog_insert_detail::Text("gps_pos_lat", &PositionReport::latitude),
    gpslog_insert_detail::Text("gps_pos_lon", &PositionReport::longitude),
    gpslog_insert_detail::Time("gps_time_long", &PositionReport::gpsTimeLong),
    gpslog_insert_detail::Text("gps_date", &PositionReport::gpsDate),
    gpslog_insert_detail::Text("gps_time", &PositionReport::gpsTime),
    gpslog_insert_detail::Text("gps_status", &PositionReport::gpsStatus),
    gpslog_insert_detail::Text("gps_altitude", &PositionReport::altitude),
    gpslog_insert_detail::Text("gps_speed", &PositionReport::speed),
    gpslog_insert_detail::Text("gps_direciton", &PositionReport::direction),
    gpslog_insert_detail::Text("gps_number", &PositionReport::satellites),
    gpslog_insert_detail::Text("message_status", &PositionReport::messageStatus),
};
inline constexpr size_t kGpslogValuesPerReport = std::size(kGpslogReportColumns) + 1;

// Reports per statement: fewer executions per batch. SQLite's ODBC driver
// parses a statement again on each execution, and SQLite itself steps one
// statement of many rows faster than as many single rows.
inline constexpr size_t kGpslogRowsPerStatement = 32;

// The reports of a batch as they are inserted: one tracker's after another,
// each tracker's in arrival order. Every gpslog index leads with imei, so
// rows in that order walk each index once from start to end, and a page that
// holds several of the batch's rows is changed while it is at hand; in
// arrival order every row lands on a page of its own, far from the last.
// With 10,000 trackers, 16,000 rows a batch, that took 40 % off the time per row.
// A reader that follows new rows (PositionLog::ReadAfterRow) gets a batch's rows
// in this order; a batch is committed whole, so it misses none.
using GpslogRows = std::span<const PositionReport* const>;
std::vector<const PositionReport*> InTrackerOrder(GpslogRows reports);

// `text` as it can be stored: itself when it already fits (the usual short
// ASCII field, no copy), else made well-formed UTF-8 and cut to
// `maxCharacters` characters in `scratch`.
std::string_view FitGpslogColumn(const std::string& text, size_t maxCharacters, std::string& scratch);

// Where gpslog keeps the unique key that stores a resend once: an index of
// its own on (imei, report_key), or, in a log made since the tracker-time
// index holds it, (imei, gps_time_long, report_key) in that index (SQLite:
// store/schema.cpp; PostgreSQL, in each partition: store/gpslog_partitions.h).
enum class GpslogKey { kOwnIndex, kInGpsIndex };
inline constexpr const char* kGpslogGpsKeyIndex = "gpslog_imei_gps_key";
// One number from the file's catalogue: 1 for kInGpsIndex, 0 for kOwnIndex.
inline std::string GpslogKeyInGpsIndexQuery() {
  return std::string("select count(*) from sqlite_master where type = 'index' and name = '") + kGpslogGpsKeyIndex + "'";
}

// The embedded database's insert of `rows` reports, skipping one already
// stored (a resend whose answer was lost, or a repeat within the batch) so
// that it is answered again without a second row and the rest of its batch
// still goes in. Only that key counts: any other refusal still fails the
// statement. (PostgreSQL's is store/gpslog_arrays.h.)
std::string GpslogInsertStatement(size_t rows, GpslogKey key);

}  // namespace norvane

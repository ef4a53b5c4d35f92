#pragma once
// gpslog as older program versions made it, for tests of what a start does
// with their databases.
#include <string>

namespace norvane::test {

inline constexpr const char* kGpslogColumnsBeforeReportKey =
    "imei varchar(50), source_tel varchar(50), receive_date varchar(32), receive_time varchar(32), "
    "receive_time_long bigint, gps_pos_lat varchar(64), gps_pos_lon varchar(64), gps_time_long bigint, "
    "gps_date varchar(32), gps_time varchar(32), gps_status varchar(64), gps_altitude varchar(64), "
    "gps_speed varchar(64), gps_direciton varchar(64), gps_number varchar(64), message_status varchar(255)";

// Before resends were told apart: no report_key column.
inline std::string GpslogBeforeReportKey() {
  return std::string("create table gpslog (") + kGpslogColumnsBeforeReportKey + ")";
}

// Before months: an ordinary table with the key.
inline std::string GpslogBeforePartitions() {
  return std::string("create table gpslog (") + kGpslogColumnsBeforeReportKey + ", report_key varchar(64))";
}

}  // namespace norvane::test

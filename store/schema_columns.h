#pragma once
// The columns of the tables the program creates: one list that the schema and
// the statements writing rows both read, so a text never outgrows its column.
//
// Thread contract: constants only.
#include <array>
#include <stdexcept>
#include <string_view>

namespace norvane {

struct ColumnSpec {
  const char* name;
  int textLength;  // characters of VARCHAR(n); 0 = a 64-bit integer (BIGINT)
};

inline constexpr std::array kUsersColumns = {
    ColumnSpec{"name", 100},         ColumnSpec{"prefix", 16},      ColumnSpec{"phone", 50},
    ColumnSpec{"imei", 50},          ColumnSpec{"icon", 11},        ColumnSpec{"enabledefult", 11},
    ColumnSpec{"defaultnumber", 50}, ColumnSpec{"trackertype", 11}};

// Not a report field: the key of the report's own content (store/report_key.h),
// unique per tracker. Last in gpslog, where older databases gain it.
inline constexpr ColumnSpec kReportKeyColumn{"report_key", 64};

inline constexpr std::array kGpslogColumns = {
    ColumnSpec{"imei", 50},          ColumnSpec{"source_tel", 50},    ColumnSpec{"receive_date", 32},
    ColumnSpec{"receive_time", 32},  ColumnSpec{"receive_time_long", 0}, ColumnSpec{"gps_pos_lat", 64},
    ColumnSpec{"gps_pos_lon", 64},   ColumnSpec{"gps_time_long", 0},  ColumnSpec{"gps_date", 32},
    ColumnSpec{"gps_time", 32},      ColumnSpec{"gps_status", 64},    ColumnSpec{"gps_altitude", 64},
    ColumnSpec{"gps_speed", 64},     ColumnSpec{"gps_direciton", 64}, ColumnSpec{"gps_number", 64},
    ColumnSpec{"message_status", 255}, kReportKeyColumn};

inline constexpr std::array kTimeZoneColumns = {ColumnSpec{"ename", 100}, ColumnSpec{"code", 16}};

// The character limit of gpslog's text column `name`; a name that is not one
// fails to compile where it is used in a constant expression.
constexpr int GpslogTextLength(std::string_view name) {
  for (const ColumnSpec& column : kGpslogColumns) {
    if (name == column.name && column.textLength > 0) return column.textLength;
  }
  throw std::logic_error("not a text column of gpslog");
}

}  // namespace norvane

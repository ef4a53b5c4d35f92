// Creates what the program needs of a database where it is missing: the
// tables users, gpslog and TimeZone, the two gpslog indexes, and the country
// list. One column table serves SQLite and PostgreSQL: PostgreSQL enforces
// VARCHAR(n) itself, SQLite gets the same limit as a CHECK, so a value that
// one database refuses the other refuses too.
#include <array>
#include <memory>
#include <span>
#include <string>

#include "store/country_codes.h"
#include "store/data_source.h"
#include "store/odbc_statement.h"

namespace norvane {
namespace {

struct ColumnSpec {
  const char* name;
  int textLength;  // 0 = 32-bit integer
};

constexpr std::array kUsersColumns = {
    ColumnSpec{"name", 100},    ColumnSpec{"prefix", 16},       ColumnSpec{"phone", 50},
    ColumnSpec{"imei", 50},     ColumnSpec{"icon", 11},         ColumnSpec{"enabledefult", 11},
    ColumnSpec{"defaultnumber", 50}, ColumnSpec{"trackertype", 11}};

constexpr std::array kGpslogColumns = {
    ColumnSpec{"imei", 50},          ColumnSpec{"source_tel", 50},    ColumnSpec{"receive_date", 32},
    ColumnSpec{"receive_time", 32},  ColumnSpec{"receive_time_long", 0}, ColumnSpec{"gps_pos_lat", 64},
    ColumnSpec{"gps_pos_lon", 64},   ColumnSpec{"gps_time_long", 0},  ColumnSpec{"gps_date", 32},
    ColumnSpec{"gps_time", 32},      ColumnSpec{"gps_status", 64},    ColumnSpec{"gps_altitude", 64},
    ColumnSpec{"gps_speed", 64},     ColumnSpec{"gps_direciton", 64}, ColumnSpec{"gps_number", 64},
    ColumnSpec{"message_status", 255}};

constexpr std::array kTimeZoneColumns = {ColumnSpec{"ename", 100}, ColumnSpec{"code", 16}};

constexpr std::array kIndexes = {
    "create index if not exists gpslog_imei_receive on gpslog (imei, receive_time_long)",
    "create index if not exists gpslog_imei_gps on gpslog (imei, gps_time_long)"};

std::string CreateTableText(const char* table, std::span<const ColumnSpec> columns, bool postgres) {
  std::string text = std::string("create table if not exists ") + table + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnSpec& column = columns[i];
    if (i > 0) text += ", ";
    text += column.name;
    if (column.textLength == 0) {
      text += " integer";
      continue;
    }
    const std::string length = std::to_string(column.textLength);
    text += " varchar(" + length + ")";
    if (!postgres) text += std::string(" check (length(") + column.name + ") <= " + length + ")";
  }
  return text + ")";
}

void Run(OdbcConnection& connection, const std::string& sql, const SqlParams& params = {}) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(sql, params);
}

bool IsEmpty(OdbcConnection& connection, const char* table) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(std::string("select count(*) from ") + table);
  return !statement->Bind() || !statement->FetchFirst() || statement->GetValue(0) == "0";
}

void FillCountries(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Prepare("insert into TimeZone (ename, code) values (?, ?)");
  for (const CountryCode& country : CountryCodes()) statement->ExecutePrepared({country.name, country.code});
}

}  // namespace

void EnsureSchema(OdbcConnection& connection) {
  const bool postgres = connection.IsPostgreSql();
  connection.BeginTransaction();  // an exception leaves it open: the connection's owner rolls back
  Run(connection, CreateTableText("users", kUsersColumns, postgres));
  Run(connection, CreateTableText("gpslog", kGpslogColumns, postgres));
  Run(connection, CreateTableText("TimeZone", kTimeZoneColumns, postgres));
  for (const char* index : kIndexes) Run(connection, index);
  if (IsEmpty(connection, "TimeZone")) FillCountries(connection);
  connection.Commit();
}

}  // namespace norvane

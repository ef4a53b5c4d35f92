#include "store/gpslog_partitions.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>

#include "store/cg_odbc_ex.h"
#include "store/odbc_statement.h"
#include "store/schema_columns.h"

namespace norvane {
namespace {

constexpr const char* kDefaultPartition = "gpslog_default";
// Older rows of a migrated log share gpslog_default instead of a partition each.
constexpr int kMostMonthsBack = 120;

struct Month {
  int year = 1970;
  int month = 1;  // 1..12

  Month Next() const { return month == 12 ? Month{year + 1, 1} : Month{year, month + 1}; }
  int64_t Start() const {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = 1;
    return static_cast<int64_t>(timegm(&parts));
  }
  std::string Table() const {
    char name[40];
    std::snprintf(name, sizeof name, "gpslog_y%04dm%02d", year, month);
    return name;
  }
  int Index() const { return year * 12 + month - 1; }
  static Month OfIndex(int index) { return {index / 12, index % 12 + 1}; }
  static Month Of(int64_t time) {
    const std::time_t value = static_cast<std::time_t>(time);
    std::tm parts{};
    gmtime_r(&value, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1};
  }
};

std::optional<Month> MonthOfTable(const std::string& table) {
  Month month;
  char end = 0;
  if (std::sscanf(table.c_str(), "gpslog_y%4dm%2d%c", &month.year, &month.month, &end) != 2) return std::nullopt;
  if (month.month < 1 || month.month > 12) return std::nullopt;
  return month;
}

void Run(OdbcConnection& connection, const std::string& sql) { connection.CreateStatement()->Execute(sql); }

std::string ColumnList() {
  std::string names;
  for (const ColumnSpec& column : kGpslogColumns) names += (names.empty() ? "" : ",") + std::string(column.name);
  return names;
}

std::string ColumnDefinitions() {
  std::string text;
  for (const ColumnSpec& column : kGpslogColumns) {
    text += (text.empty() ? "" : ", ") + std::string(column.name) +
            (column.textLength == 0 ? " bigint" : " varchar(" + std::to_string(column.textLength) + ")");
  }
  return text;
}

// Every partition needs the unique key of its own (see the header).
void AddReportKeyIndex(OdbcConnection& connection, const std::string& table) {
  Run(connection, "create unique index if not exists " + table + "_report_key on " + table + " (imei, report_key)");
}

void CreateMonth(OdbcConnection& connection, const Month& month) {
  Run(connection, "create table if not exists " + month.Table() + " partition of gpslog for values from (" +
                      std::to_string(month.Start()) + ") to (" + std::to_string(month.Next().Start()) + ")");
  AddReportKeyIndex(connection, month.Table());
}

void CreateMonths(OdbcConnection& connection, Month first, Month last) {
  for (int index = first.Index(); index <= last.Index(); ++index) CreateMonth(connection, Month::OfIndex(index));
}

std::optional<int64_t> ReceiveTimeBound(OdbcConnection& connection, const char* function, const char* table) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(std::string("select ") + function + "(receive_time_long) from " + table);
  if (!statement->Bind() || !statement->FetchFirst() || statement->IsNull(0)) return std::nullopt;
  return std::stoll(statement->GetValue(0));
}

}  // namespace

bool IsGpslogPartitioned(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute("select relkind from pg_class where oid = 'gpslog'::regclass");
  return statement->Bind() && statement->FetchFirst() && statement->GetValue(0) == "p";
}

void PartitionGpslog(OdbcConnection& connection, std::time_t now) {
  Run(connection, "alter table gpslog rename to gpslog_unpartitioned");
  // The indexes went with the old table under their names, which the new one needs.
  for (const char* index : {"gpslog_imei_receive", "gpslog_imei_gps", "gpslog_imei_report_key"}) {
    Run(connection, std::string("drop index if exists ") + index);
  }
  Run(connection, "create table gpslog (" + ColumnDefinitions() + ") partition by range (receive_time_long)");
  Run(connection, std::string("create table ") + kDefaultPartition + " partition of gpslog default");
  AddReportKeyIndex(connection, kDefaultPartition);

  const Month current = Month::Of(now);
  Month first = current;
  if (const std::optional<int64_t> oldest = ReceiveTimeBound(connection, "min", "gpslog_unpartitioned")) {
    const int earliest = current.Index() - kMostMonthsBack;
    first = Month::OfIndex(std::clamp(Month::Of(*oldest).Index(), earliest, current.Index()));
  }
  CreateMonths(connection, first, Month::OfIndex(current.Index() + kGpslogMonthsAhead));
  const std::string columns = ColumnList();
  Run(connection, "insert into gpslog (" + columns + ") select " + columns + " from gpslog_unpartitioned");
  Run(connection, "drop table gpslog_unpartitioned");
}

void EnsureGpslogMonths(OdbcConnection& connection, std::time_t now) {
  const Month current = Month::Of(now);
  CreateMonths(connection, current, Month::OfIndex(current.Index() + kGpslogMonthsAhead));
}

std::vector<GpslogPartition> GpslogPartitions(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(
      "select c.relname from pg_inherits i join pg_class c on c.oid = i.inhrelid "
      "where i.inhparent = 'gpslog'::regclass order by c.relname");
  std::vector<GpslogPartition> partitions;
  if (!statement->Bind()) return partitions;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    GpslogPartition partition{statement->GetValue(0), std::nullopt, std::nullopt};
    if (const std::optional<Month> month = MonthOfTable(partition.table)) {
      partition.from = month->Start();
      partition.to = month->Next().Start();
    }
    partitions.push_back(std::move(partition));
  }
  return partitions;
}

bool DropGpslogPartition(OdbcConnection& connection, const GpslogPartition& partition) {
  connection.BeginTransaction();
  try {
    Run(connection, "set local lock_timeout = '200ms'");
    Run(connection, "drop table " + partition.table);
    connection.Commit();
    return true;
  } catch (const CGOdbcEx& error) {
    connection.Rollback();
    if (error.message().find("Sql state:=55P03") != std::string::npos) return false;  // lock_not_available
    throw;
  }
}

}  // namespace norvane

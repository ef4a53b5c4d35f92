#include "store/gpslog_partitions.h"

#include <cstdio>
#include <memory>
#include <span>

#include "store/cg_odbc_ex.h"
#include "store/odbc_statement.h"
#include "store/schema_columns.h"

namespace norvane {
namespace {

constexpr const char* kDefaultPartition = "gpslog_default";
// Rows of a migrated log older than this share gpslog_default instead of a partition each.
constexpr int kMostMonthsBack = 120;

struct Month {
  int year = 1970;
  int month = 1;  // 1..12

  Month Next() const { return month == 12 ? Month{year + 1, 1} : Month{year, month + 1}; }
  // The first second of the month in UTC. timegm ignores the local time zone, so the bounds are
  // the same on every machine: June 2008 starts at 1212278400.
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
  // Numbers the months without gaps, so that adding and subtracting crosses years: June 2008 is
  // 2008 * 12 + 5 = 24101, and OfIndex turns that into 24101 / 12 = 2008 and 24101 % 12 + 1 = 6.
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
  // The closing %c catches trailing text: gpslog_y2008m06 converts two fields and is accepted,
  // gpslog_y2008m06_old converts three and is refused. gpslog_default already fails at the "y".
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
    // A textLength of 0 marks a number column.
    text += (text.empty() ? "" : ", ") + std::string(column.name) +
            (column.textLength == 0 ? " bigint" : " varchar(" + std::to_string(column.textLength) + ")");
  }
  return text;
}

bool RelationExists(OdbcConnection& connection, const std::string& name) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute("select to_regclass(?) is not null", {name});
  const std::vector<std::string> values = statement->FirstColumnValues();
  return !values.empty() && (values.front() == "1" || values.front() == "t");
}

// Every partition needs the unique key of its own (see the header).
void AddReportKeyIndex(OdbcConnection& connection, const std::string& table, GpslogKey key) {
  if (key == GpslogKey::kInGpsIndex) {
    Run(connection, "create unique index if not exists " + table + "_gps_key on " + table +
                        " (imei, gps_time_long, report_key)");
  } else {
    Run(connection, "create unique index if not exists " + table + "_report_key on " + table + " (imei, report_key)");
  }
}

// A month is made beside gpslog and attached once the rows of its time that
// gpslog_default took meanwhile (a clock that was off, a month made late)
// are moved into it: attaching a range that the default partition holds rows
// of is refused.
void CreateMonth(OdbcConnection& connection, const Month& month, GpslogKey key) {
  const std::string table = month.Table();
  if (RelationExists(connection, table)) return;
  const std::string range = std::to_string(month.Start()) + " and receive_time_long < " +
                            std::to_string(month.Next().Start());
  const std::string inRange = std::string(" where receive_time_long >= ") + range;
  Run(connection, "create table " + table + " (like gpslog including defaults)");
  AddReportKeyIndex(connection, table, key);
  Run(connection, "insert into " + table + " select * from " + kDefaultPartition + inRange);
  Run(connection, std::string("delete from ") + kDefaultPartition + inRange);
  Run(connection, "alter table gpslog attach partition " + table + " for values from (" +
                      std::to_string(month.Start()) + ") to (" + std::to_string(month.Next().Start()) + ")");
}

// The months of the rows that an older log holds, back to kMostMonthsBack.
std::vector<int> MonthsWithRows(OdbcConnection& connection, const char* table, const Month& current) {
  const Month earliest = Month::OfIndex(current.Index() - kMostMonthsBack);
  // The end is exclusive, hence the + 1: the last month that EnsureGpslogMonths makes still
  // counts.
  const Month end = Month::OfIndex(current.Index() + kGpslogMonthsAhead + 1);
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(
      "select distinct (extract(year from t) * 12 + extract(month from t) - 1)::bigint from "
      "(select to_timestamp(receive_time_long) at time zone 'UTC' as t from " + std::string(table) +
          " where receive_time_long >= ? and receive_time_long < ?) as times",
      {earliest.Start(), end.Start()});
  std::vector<int> months;
  for (const std::string& value : statement->FirstColumnValues()) months.push_back(std::stoi(value));
  return months;
}

}  // namespace

bool IsGpslogPartitioned(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  // "p" is a partitioned table; an ordinary one has "r". The cast raises an error if there is no
  // gpslog at all.
  statement->Execute("select relkind from pg_class where oid = 'gpslog'::regclass");
  return statement->Bind() && statement->FetchFirst() && statement->GetValue(0) == "p";
}

GpslogKey PartitionKeyOfGpslog(OdbcConnection& connection) {
  return RelationExists(connection, "gpslog_imei_gps") ? GpslogKey::kOwnIndex : GpslogKey::kInGpsIndex;
}

void PartitionGpslog(OdbcConnection& connection, std::time_t now) {
  Run(connection, "alter table gpslog rename to gpslog_unpartitioned");
  // The indexes went with the old table under their names, which the new one needs.
  for (const char* index : {"gpslog_imei_receive", "gpslog_imei_gps", "gpslog_imei_report_key"}) {
    Run(connection, std::string("drop index if exists ") + index);
  }
  Run(connection, "create table gpslog (" + ColumnDefinitions() + ") partition by range (receive_time_long)");
  Run(connection, std::string("create table ") + kDefaultPartition + " partition of gpslog default");
  // Every index is made anew here, so an older log takes this version's layout.
  AddReportKeyIndex(connection, kDefaultPartition, GpslogKey::kInGpsIndex);

  for (const int month : MonthsWithRows(connection, "gpslog_unpartitioned", Month::Of(now))) {
    CreateMonth(connection, Month::OfIndex(month), GpslogKey::kInGpsIndex);
  }
  EnsureGpslogMonths(connection, now);
  const std::string columns = ColumnList();
  Run(connection, "insert into gpslog (" + columns + ") select " + columns + " from gpslog_unpartitioned");
  Run(connection, "drop table gpslog_unpartitioned");
}

void EnsureGpslogMonths(OdbcConnection& connection, std::time_t now) {
  const GpslogKey key = PartitionKeyOfGpslog(connection);
  const Month current = Month::Of(now);
  for (int month = current.Index(); month <= current.Index() + kGpslogMonthsAhead; ++month) {
    CreateMonth(connection, Month::OfIndex(month), key);
  }
}

std::vector<GpslogPartition> GpslogPartitions(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  // The year and month in the names are zero-padded, so ordering by name puts the months in time
  // order, after gpslog_default.
  statement->Execute(
      "select c.relname from pg_inherits i join pg_class c on c.oid = i.inhrelid "
      "where i.inhparent = 'gpslog'::regclass order by c.relname");
  std::vector<GpslogPartition> partitions;
  if (!statement->Bind()) return partitions;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    GpslogPartition partition{statement->GetValue(0), std::nullopt, std::nullopt};
    // A name that is not a month's, such as gpslog_default, leaves both bounds empty.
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
    // Dropping a partition needs an exclusive lock on gpslog too, and statements arriving behind a
    // waiting request queue up after it. The limit keeps that short; `local` ends it with the
    // transaction.
    Run(connection, "set local lock_timeout = '200ms'");
    Run(connection, "drop table " + partition.table);
    connection.Commit();
    return true;
  } catch (const CGOdbcEx& error) {
    // PostgreSQL refuses further statements in a failed transaction, so it is rolled back before
    // either way out. False means the table was busy and still exists; other errors go on to the
    // caller.
    connection.Rollback();
    if (error.message().find("Sql state:=55P03") != std::string::npos) return false;  // lock_not_available
    throw;
  }
}

}  // namespace norvane

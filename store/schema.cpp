// Creates what the program needs of a database where it is missing: the
// tables users, gpslog and TimeZone, gpslog's indexes, the country list,
// the registry's version (store/registry_version.h), the stored commands
// (store/command_table.h) and the nodes that share the database with their
// links (store/node_table.h). One column table serves SQLite and PostgreSQL:
// PostgreSQL enforces VARCHAR(n) itself, SQLite gets the same limit as a
// CHECK, so a value that one database refuses the other refuses too.
//
// Times are BIGINT: a 32-bit column ends in January 2038. A PostgreSQL
// database made before that has INTEGER time columns, which are widened here;
// SQLite's INTEGER always holds 64 bits, so its older files need nothing.
//
// A resent report is stored once: gpslog has a unique index on (imei,
// report_key). Older databases of both kinds lack the column; it is added
// (their rows keep NULL, which never collides) before the index is made.
// A SQLite gpslog made by this version has that key in its tracker-time index
// instead, (imei, gps_time_long, report_key): it holds the same reports apart,
// since the key hashes the GPS time, and one index fewer to keep took a fifth
// off the writer's time per row. A file made before keeps its three indexes
// (rebuilding them on a large file would hold up the program's start), and so
// does PostgreSQL, whose key is per partition (store/gpslog_partitions.h).
//
// Table schema_version holds the version of the layout; steps that are not
// simply "create if missing" run once, when a database below their version
// is first opened:
//   2: retention (store_settings, tracker_retention); PostgreSQL's gpslog is
//      partitioned by month (store/gpslog_partitions.h); a SQLite file is
//      switched to incremental vacuum, so that the pages retention frees are
//      given back to the file system.
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/cg_odbc_ex.h"
#include "store/command_table.h"
#include "store/country_codes.h"
#include "store/data_source.h"
#include "store/gpslog_insert.h"
#include "store/gpslog_partitions.h"
#include "store/node_table.h"
#include "store/odbc_statement.h"
#include "store/query_value.h"
#include "store/registry_version.h"
#include "store/schema_columns.h"

namespace norvane {
namespace {

constexpr int64_t kSchemaVersion = 2;

constexpr const char* kReceiveIndex =
    "create index if not exists gpslog_imei_receive on gpslog (imei, receive_time_long)";
constexpr const char* kGpsIndex = "create index if not exists gpslog_imei_gps on gpslog (imei, gps_time_long)";
// A partitioned gpslog has this key on each partition instead.
constexpr const char* kReportKeyIndex =
    "create unique index if not exists gpslog_imei_report_key on gpslog (imei, report_key)";
const std::string kGpsKeyIndex = std::string("create unique index if not exists ") + kGpslogGpsKeyIndex +
                                 " on gpslog (imei, gps_time_long, report_key)";

// SQLite's auto_vacuum value for "incremental".
constexpr const char* kIncrementalVacuum = "2";

std::string ColumnDefinition(const ColumnSpec& column, bool postgres) {
  if (column.textLength == 0) return std::string(column.name) + " bigint";
  const std::string length = std::to_string(column.textLength);
  std::string text = std::string(column.name) + " varchar(" + length + ")";
  if (!postgres) text += std::string(" check (length(") + column.name + ") <= " + length + ")";
  return text;
}

std::string CreateTableText(const char* table, std::span<const ColumnSpec> columns, bool postgres) {
  std::string text = std::string("create table if not exists ") + table + " (";
  for (size_t i = 0; i < columns.size(); ++i) text += (i > 0 ? ", " : "") + ColumnDefinition(columns[i], postgres);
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

// The time columns of an older PostgreSQL gpslog that are still 32-bit.
std::vector<std::string> NarrowTimeColumns(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(
      "select column_name from information_schema.columns where table_schema = current_schema() "
      "and table_name = 'gpslog' and data_type = 'integer' order by column_name");
  std::vector<std::string> names;
  if (!statement->Bind()) return names;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) names.push_back(statement->GetValue(0));
  return names;
}

void WidenTimeColumns(OdbcConnection& connection) {
  for (const std::string& name : NarrowTimeColumns(connection)) {
    Run(connection, "alter table gpslog alter column " + name + " type bigint");
  }
}

// Asks the result's description rather than a catalogue, which SQLite and
// PostgreSQL spell differently.
bool HasColumn(OdbcConnection& connection, const char* table, const char* column) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(std::string("select * from ") + table + " where 1 = 0");
  return statement->Bind() && statement->GetColumnIndex(column) >= 0;
}

void AddReportKeyColumn(OdbcConnection& connection, bool postgres) {
  if (HasColumn(connection, "gpslog", kReportKeyColumn.name)) return;
  Run(connection, "alter table gpslog add column " + ColumnDefinition(kReportKeyColumn, postgres));
}

bool SqliteHasTable(OdbcConnection& connection, const char* name) {
  return QueryNumber(connection, "select count(*) from sqlite_master where type = 'table' and name = ?", {name}) > 0;
}

// The layout's version; 0 for a database made before it was recorded.
int64_t StoredVersion(OdbcConnection& connection, bool postgres) {
  Run(connection, "create table if not exists schema_version (version bigint not null)");
  // Programs starting together on one server take their turns, so that a
  // step runs once; SQLite's single writer already serialises them.
  if (postgres) Run(connection, "lock table schema_version in exclusive mode");
  return QueryNumber(connection, "select max(version) from schema_version");
}

void StoreVersion(OdbcConnection& connection) {
  Run(connection, "delete from schema_version");
  Run(connection, "insert into schema_version (version) values (?)", {kSchemaVersion});
}

void CreateRetentionTables(OdbcConnection& connection) {
  Run(connection, "create table if not exists store_settings (name varchar(64) primary key, value varchar(255))");
  Run(connection, "create table if not exists tracker_retention (imei varchar(50) primary key, days bigint not null)");
}

// VACUUM cannot run inside a transaction and rewrites the whole file; on a
// database that another program holds it fails busy, and the file keeps its
// size until a later start gets it alone.
void SwitchToIncrementalVacuum(OdbcConnection& connection) {
  if (QueryValue(connection, "pragma auto_vacuum") == kIncrementalVacuum) return;
  try {
    Run(connection, "pragma auto_vacuum = incremental");
    Run(connection, "vacuum");
  } catch (const CGOdbcEx&) {
  }
}

void FillCountries(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Prepare("insert into TimeZone (ename, code) values (?, ?)");
  for (const CountryCode& country : CountryCodes()) statement->ExecutePrepared({country.name, country.code});
}

}  // namespace

void EnsureSchema(OdbcConnection& connection) {
  const bool postgres = connection.IsPostgreSql();
  const std::time_t now = std::time(nullptr);
  // Takes effect on a new file only, where it must come before the first table.
  if (!postgres) Run(connection, "pragma auto_vacuum = incremental");
  connection.BeginTransaction();  // an exception leaves it open: the connection's owner rolls back
  const int64_t version = StoredVersion(connection, postgres);
  // Asked before gpslog is made: a new file takes this version's layout.
  const bool sqliteKeyInGpsIndex =
      !postgres && (!SqliteHasTable(connection, "gpslog") || QueryNumber(connection, GpslogKeyInGpsIndexQuery()) > 0);
  Run(connection, CreateTableText("users", kUsersColumns, postgres));
  Run(connection, CreateTableText("gpslog", kGpslogColumns, postgres));
  if (postgres) WidenTimeColumns(connection);
  AddReportKeyColumn(connection, postgres);
  Run(connection, CreateTableText("TimeZone", kTimeZoneColumns, postgres));
  Run(connection,
      "create table if not exists intake_journal (journal_id varchar(64) primary key, last_sequence bigint not null)");
  CreateRetentionTables(connection);
  EnsureRegistryVersion(connection);
  EnsureCommandTable(connection);
  EnsureNodeTables(connection);
  if (postgres && !IsGpslogPartitioned(connection)) PartitionGpslog(connection, now);
  const bool keyInGpsIndex = postgres ? PartitionKeyOfGpslog(connection) == GpslogKey::kInGpsIndex : sqliteKeyInGpsIndex;
  Run(connection, kReceiveIndex);
  if (!keyInGpsIndex) Run(connection, kGpsIndex);
  // PostgreSQL's key is in each partition (store/gpslog_partitions.h).
  if (!postgres) Run(connection, keyInGpsIndex ? kGpsKeyIndex : std::string(kReportKeyIndex));
  if (postgres) EnsureGpslogMonths(connection, now);
  if (IsEmpty(connection, "TimeZone")) FillCountries(connection);
  if (version < kSchemaVersion) StoreVersion(connection);
  connection.Commit();
  if (!postgres && version < kSchemaVersion) SwitchToIncrementalVacuum(connection);
}

}  // namespace norvane

#pragma once
// The data source "KV310DB" and the database behind it.
//
// On start the program registers the user DSN for the embedded SQLite file
// (in the file named by ODBCINI, else ~/.odbc.ini) and creates the schema when
// it is missing. A user who points KV310DB at another driver (PostgreSQL), or
// names another data source in the setting "DATABASEDSN", keeps it: the same
// code then runs on that database.
//
// Thread contract: called once at start, before any other store call.
#include <chrono>
#include <filesystem>
#include <string>

#include "store/connection_pool.h"
#include "store/odbc_connection.h"

namespace norvane {

inline constexpr const char* kSqliteDriverName = "SQLite3";
inline constexpr const char* kMissingDriverText = "dbcjt32.dll Not Exist";
inline constexpr const char* kDatabaseFileName = "KV310.db";
// How long a writer to the embedded database waits for another one (the
// server, the CLI) to finish before it gives up with "database is locked".
inline constexpr int kSqliteBusyTimeoutMs = 10000;

// How the store reaches the user at start-up.
class DataStoreNotice {
 public:
  virtual ~DataStoreNotice() = default;
  // An error message box (icon: error).
  virtual void ShowError(const std::string& text) = 0;
};

// Writes the user DSN `dataSource` for the SQLite file `database` (WAL journal,
// NORMAL sync). Returns false when the ODBC driver `driver` is not installed
// (after showing "dbcjt32.dll Not Exist"; nothing written) or the DSN file
// cannot be written. The embedded database has no users, so there is no user
// or password to write.
bool RegisterDataSource(const std::string& dataSource, const std::filesystem::path& database,
                        const std::string& description, DataStoreNotice& notice,
                        const std::string& driver = kSqliteDriverName);

// The driver a user DSN names, or empty when there is no such DSN.
std::string DriverOfDataSource(const std::string& dataSource);

// How long the embedded database's driver waits for another writer under the
// DSN `dataSource` (its "Timeout"; kSqliteBusyTimeoutMs when not set).
std::chrono::milliseconds SqliteBusyTimeoutOfDataSource(const std::string& dataSource);

// One value of a DSN ("Database", "Servername", ...), or empty.
std::string DataSourceValue(const std::string& dataSource, const char* key);

// The database file of a DSN on the embedded SQLite driver; empty for any other driver.
std::filesystem::path SqliteFileOfDataSource(const std::string& dataSource);

// Creates the tables, indexes and the country list where missing (SQLite or
// PostgreSQL). Throws CGOdbcEx.
void EnsureSchema(OdbcConnection& connection);

// Start-up in one call: registers KV310DB for DataFolder()/KV310.db unless the
// user keeps their own data source (see above), then connects and ensures the
// schema. A folder or database file it creates is its owner's only (0700,
// 0600); existing ones keep their modes. An embedded database file is held
// in use (see DatabaseUseLock) for the rest of the process's life. Returns where to connect; throws
// CGOdbcEx when the database cannot be reached.
DataSource OpenDataStore(const std::string& dataSourceName, DataStoreNotice& notice);

}  // namespace norvane

#pragma once
// A throw-away data source for one test: a SQLite file in a temporary folder, or
// a private schema on the PostgreSQL server the test script starts
// (NORVANE_TEST_PG_HOST / NORVANE_TEST_PG_PORT). XDG_DATA_HOME points into the
// temporary folder for the object's life, so a test never touches the user's
// own data. The driver manager reads ODBCINI once per process, so
// UseTestOdbcIni() points it at one temporary file for the whole process and
// each TestDataSource rewrites the DSN there.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "store/connection_pool.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {

enum class Backend { kSqlite, kPostgres };

std::string BackendName(Backend backend);

// Sets ODBCINI to a temporary file of this process (once; later calls only
// return it). Call before the first ODBC call of the process.
std::string UseTestOdbcIni();

// Removes a user DSN, so that a test starts without one.
void RemoveTestDataSource(const std::string& name);

// Why tests of `backend` cannot run here, or nothing when they can.
std::optional<std::string> BackendSkipReason(Backend backend);

class TestDataSource {
 public:
  // Writes the DSN and creates the schema (OpenDataStore). The backend must be
  // available (check BackendSkipReason first).
  explicit TestDataSource(Backend backend);
  ~TestDataSource();
  TestDataSource(const TestDataSource&) = delete;
  TestDataSource& operator=(const TestDataSource&) = delete;

  Backend backend() const { return backend_; }
  const DataSource& source() const { return source_; }
  const TempDir& folder() const { return folder_; }
  // The SQLite database file (SQLite only).
  std::filesystem::path databaseFile() const;
  // The PostgreSQL schema holding this data source's tables (PostgreSQL only).
  const std::string& schema() const { return schema_; }
  // Runs one statement outside the layer under test's pool.
  void Run(const std::string& sql) const;

 private:
  Backend backend_;
  TempDir folder_;
  ScopedEnv dataHome_;
  std::string schema_;  // PostgreSQL only
  DataSource source_;
};

}  // namespace norvane::test

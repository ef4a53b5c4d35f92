/*
 * Builds a private database for one test and removes it afterwards. The constructor points ODBC at
 * a temporary ini file, writes a uniquely named data source there, and lets OpenDataStore create
 * the tables. SQLite gets a file in the object's folder; PostgreSQL gets a schema, created and
 * dropped through a separate admin data source. Later statements find the right tables through the
 * data source name alone, so the schema and the name must exist before the store is opened.
 */
#include "tests/store/test_data_source.h"

#include <odbcinst.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "store/data_source.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"

namespace norvane::test {
namespace {

constexpr const char* kPostgresDriver = "PostgreSQL Unicode";
constexpr const char* kPostgresDatabase = "kv310";
constexpr const char* kPostgresUser = "postgres";
constexpr const char* kAdminDataSource = "KV310ADMIN";

// No one can answer a message in a test run, so a notice raised while registering or opening the
// store becomes an exception that fails the test with its text.
class ThrowingNotice : public DataStoreNotice {
 public:
  void ShowError(const std::string& text) override { throw std::runtime_error("unexpected notice: " + text); }
};

// A variable that is set but empty counts as missing, and both give nullptr.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

void WriteDsn(const std::string& name, const std::string& driver,
              std::initializer_list<std::pair<const char*, std::string>> values) {
  // Limits the writes to the user's ini file, the one ODBCINI names; the last line goes back to
  // looking in both user and system files.
  SQLSetConfigMode(ODBC_USER_DSN);
  if (!SQLWriteDSNToIni(name.c_str(), driver.c_str())) throw std::runtime_error("cannot write DSN " + name);
  for (const auto& [key, value] : values) SQLWritePrivateProfileString(name.c_str(), key, value.c_str(), "odbc.ini");
  SQLSetConfigMode(ODBC_BOTH_DSN);
}

// Opens a connection of its own for one statement, so nothing here depends on a pool or leaves a
// session open.
void RunOn(const std::string& dataSource, const std::string& sql) {
  OdbcConnection connection;
  connection.Connect(dataSource, "", "");
  connection.CreateStatement()->Execute(sql);
}

// The driver manager remembers which driver a data source name uses for the
// life of the process, so every test data source gets a name of its own.
std::string UniqueSuffix() {
  // The process id keeps test processes that share a server apart, and the counter keeps objects
  // within one process apart.
  static std::atomic<int> counter{0};
  return std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

}  // namespace

std::string BackendName(Backend backend) { return backend == Backend::kSqlite ? "SQLite" : "PostgreSQL"; }

std::optional<std::string> BackendSkipReason(Backend backend) {
  if (backend == Backend::kPostgres && (!Env("NORVANE_TEST_PG_HOST") || !Env("NORVANE_TEST_PG_PORT"))) {
    return "NORVANE_TEST_PG_HOST/NORVANE_TEST_PG_PORT are not set: no PostgreSQL server to test against "
           "(scripts/test starts one)";
  }
  return std::nullopt;
}

std::string UseTestOdbcIni() {
  // Built once, on the first call. The folder comes first, so at exit the variable is restored
  // before the folder it points into is removed.
  static TempDir folder;
  static ScopedEnv odbcIni("ODBCINI", (folder / "odbc.ini").string());
  return (folder / "odbc.ini").string();
}

void RemoveTestDataSource(const std::string& name) {
  SQLSetConfigMode(ODBC_USER_DSN);
  SQLRemoveDSNFromIni(name.c_str());
  SQLSetConfigMode(ODBC_BOTH_DSN);
}

TestDataSource::TestDataSource(Backend backend)
    : backend_(backend), dataHome_("XDG_DATA_HOME", (folder_ / "data").string()) {
  UseTestOdbcIni();
  const std::string suffix = UniqueSuffix();
  const std::string name = std::string(kDefaultDataSourceName) + "_" + suffix;
  ThrowingNotice notice;
  if (backend == Backend::kSqlite) {
    std::filesystem::create_directories(databaseFile().parent_path());
    if (!RegisterDataSource(name, databaseFile(), "Norvane test database", notice)) {
      throw std::runtime_error("cannot write the test data source");
    }
  } else {
    // Env gives nullptr for a missing variable, which must not reach a std::string; hence the need
    // to ask BackendSkipReason first.
    const std::string host = Env("NORVANE_TEST_PG_HOST");
    const std::string port = Env("NORVANE_TEST_PG_PORT");
    WriteDsn(kAdminDataSource, kPostgresDriver,
             {{"Servername", host}, {"Port", port}, {"Database", kPostgresDatabase}, {"Username", kPostgresUser}});
    schema_ = "norvane_t" + suffix;
    RunOn(kAdminDataSource, "create schema " + schema_);
    // Every connection of this data source works inside the test's own schema.
    WriteDsn(name, kPostgresDriver,
             {{"Servername", host},
              {"Port", port},
              {"Database", kPostgresDatabase},
              {"Username", kPostgresUser},
              {"ConnSettings", "set search_path to " + schema_}});
  }
  source_ = OpenDataStore(name, notice);
}

TestDataSource::~TestDataSource() {
  // schema_ stays empty for SQLite, whose file goes with the temporary folder. An exception
  // leaving a destructor would end the whole test process, so a failed drop is swallowed.
  if (!schema_.empty()) {
    try {
      RunOn(kAdminDataSource, "drop schema " + schema_ + " cascade");
    } catch (const std::exception&) {
      // the server is going away with the test run; nothing to keep clean
    }
  }
}

std::filesystem::path TestDataSource::databaseFile() const { return folder_ / "data" / "Norvane" / "KV310.db"; }

void TestDataSource::Run(const std::string& sql) const { RunOn(source_.name, sql); }

}  // namespace norvane::test

// The user DSN of the embedded database, written through the ODBC installer
// library so that it lands where unixODBC looks (ODBCINI, else ~/.odbc.ini).
#include "store/data_source.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <sql.h>

#include <array>
#include <charconv>
#include <system_error>

#include "platform/private_paths.h"
#include "store/database_use_lock.h"
#include "platform/xdg_paths.h"

namespace norvane {
namespace {

constexpr int kProfileValueBytes = 1024;

// Restores the installer's configuration mode when it goes out of scope.
class ConfigModeScope {
 public:
  explicit ConfigModeScope(UWORD mode) {
    SQLGetConfigMode(&old_);
    SQLSetConfigMode(mode);
  }
  ~ConfigModeScope() { SQLSetConfigMode(old_); }
  ConfigModeScope(const ConfigModeScope&) = delete;
  ConfigModeScope& operator=(const ConfigModeScope&) = delete;

 private:
  UWORD old_ = ODBC_BOTH_DSN;
};

std::string ReadProfile(const std::string& section, const char* key, const char* file) {
  std::array<char, kProfileValueBytes> value{};
  SQLGetPrivateProfileString(section.c_str(), key, "", value.data(), static_cast<int>(value.size()), file);
  return value.data();
}

bool Loads(const std::string& library) {
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// The driver manager looks for a driver named without a folder in the "odbc"
// folder next to its own library, as Debian installs the drivers.
std::filesystem::path DriverManagerDriverFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&SQLConnect), &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path() / "odbc";
}

// The driver is usable when odbcinst.ini names it and its library loads.
bool DriverInstalled(const std::string& driver) {
  const std::string library = ReadProfile(driver, "Driver", "odbcinst.ini");
  if (library.empty()) return false;
  if (Loads(library)) return true;
  return library.find('/') == std::string::npos && Loads((DriverManagerDriverFolder() / library).string());
}

bool WriteValue(const std::string& dataSource, const char* key, const std::string& value) {
  return SQLWritePrivateProfileString(dataSource.c_str(), key, value.c_str(), "odbc.ini") != 0;
}

}  // namespace

bool RegisterDataSource(const std::string& dataSource, const std::filesystem::path& database,
                        const std::string& description, DataStoreNotice& notice, const std::string& driver) {
  if (!DriverInstalled(driver)) {
    notice.ShowError(kMissingDriverText);
    return false;
  }
  ConfigModeScope userDsn(ODBC_USER_DSN);
  return SQLWriteDSNToIni(dataSource.c_str(), driver.c_str()) != 0 &&
         WriteValue(dataSource, "Description", description) && WriteValue(dataSource, "Database", database.string()) &&
         WriteValue(dataSource, "JournalMode", "WAL") && WriteValue(dataSource, "SyncPragma", "NORMAL") &&
         WriteValue(dataSource, "Timeout", std::to_string(kSqliteBusyTimeoutMs));
}

std::string DriverOfDataSource(const std::string& dataSource) { return DataSourceValue(dataSource, "Driver"); }

std::string DataSourceValue(const std::string& dataSource, const char* key) {
  ConfigModeScope anyDsn(ODBC_BOTH_DSN);
  return ReadProfile(dataSource, key, "odbc.ini");
}

std::chrono::milliseconds SqliteBusyTimeoutOfDataSource(const std::string& dataSource) {
  const std::string text = DataSourceValue(dataSource, "Timeout");
  int milliseconds = kSqliteBusyTimeoutMs;
  if (!text.empty() && std::from_chars(text.data(), text.data() + text.size(), milliseconds).ec != std::errc()) {
    milliseconds = kSqliteBusyTimeoutMs;
  }
  return std::chrono::milliseconds(milliseconds);
}

std::filesystem::path SqliteFileOfDataSource(const std::string& dataSource) {
  if (DriverOfDataSource(dataSource) != kSqliteDriverName) return {};
  return DataSourceValue(dataSource, "Database");
}

DataSource OpenDataStore(const std::string& dataSourceName, DataStoreNotice& notice) {
  DataSource source;
  source.name = dataSourceName;
  const std::string driver = DriverOfDataSource(dataSourceName);
  // Only the default name is ours to (re)write, and only while it is the embedded database.
  if (dataSourceName == kDefaultDataSourceName && (driver.empty() || driver == kSqliteDriverName)) {
    // The history tells where people were: the folder and a new database file
    // are for their owner only (the driver would create the file with the umask's
    // modes; its WAL files take the database's). What cannot be made shows up as
    // the driver's open error.
    const std::filesystem::path folder = DataFolder();
    const std::filesystem::path database = folder / kDatabaseFileName;
    if (CreatePrivateFolders(folder)) CreatePrivateFile(database);
    RegisterDataSource(dataSourceName, database, "Norvane tracking database", notice);
  }
  if (const std::filesystem::path file = SqliteFileOfDataSource(dataSourceName); !file.empty()) {
    HoldDatabaseInUse(file);
  }
  OdbcConnection connection;
  connection.Connect(source.name, source.user, source.password);
  EnsureSchema(connection);
  return source;
}

}  // namespace norvane

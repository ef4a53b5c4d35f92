#pragma once
// What the link needs to know of the SMS gateway's configuration file (the
// setting "SMSDCONFIG"): which backend stores the messages and where, so that
// the outcome of a queued message can be looked up where the gateway records
// it. Whether the gateway accepts the configuration at all is left to its
// injector (see skype_link.h): this reader only has to find the outcomes.
//
// Files backend: the outbox the injector writes into, and the folders the
// gateway moves a message to once it has been sent or has failed.
// SQL backends ("service = sql", or the older "mysql", "pgsql", "dbi"): the
// driver and the connection settings of the database whose tables
// (outbox, sentitems, possibly renamed in [tables]) hold the messages.
//
// Thread contract: pure functions.
#include <filesystem>
#include <optional>
#include <string>

namespace norvane {

struct SmsdFolders {
  std::filesystem::path outbox;
  std::filesystem::path sent;   // the outbox itself when sent messages are deleted
  std::filesystem::path error;  // defaults to `sent`
  bool operator==(const SmsdFolders&) const = default;
};

// The [smsd] settings of an SQL backend, as the gateway reads them.
struct SmsdDatabase {
  std::string driver;  // lower case: "odbc", "native_pgsql", "native_mysql", or a libdbi driver ("sqlite3", ...)
  std::string host;    // the data source name for "odbc"; else a server, maybe with ":port"
  std::string user;
  std::string password;
  std::string database;
  std::string dbdir;   // the folder of a libdbi SQLite database file
  std::string outboxTable = "outbox";
  std::string sentItemsTable = "sentitems";
  bool operator==(const SmsdDatabase&) const = default;
};

enum class SmsdService { kFiles, kSql, kOther };

struct SmsdConfig {
  bool hasSmsdSection = false;
  SmsdService service = SmsdService::kFiles;  // the gateway's default when [smsd] names none
  std::optional<SmsdFolders> folders;         // files backend with an outbox
  SmsdDatabase database;                      // SQL backends
  bool operator==(const SmsdConfig&) const = default;
};

SmsdConfig ParseSmsdConfig(const std::string& configText);
// Nothing when the file cannot be read.
std::optional<SmsdConfig> ReadSmsdConfig(const std::filesystem::path& configFile);

// The files backend's folders; nothing when the configuration names no
// files-backend outbox (another backend, or no [smsd] section at all).
std::optional<SmsdFolders> ParseSmsdFolders(const std::string& configText);
std::optional<SmsdFolders> ReadSmsdFolders(const std::filesystem::path& configFile);

}  // namespace norvane

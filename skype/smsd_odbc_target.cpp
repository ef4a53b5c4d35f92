/*
 * Translates the gateway's database settings into what an ODBC connection needs, choosing by
 * driver name. An "odbc" driver is handed over as a data source with its credentials, while
 * SQLite, PostgreSQL and MySQL get a connection string built from their settings. Another driver
 * gives nothing, and OpenSmsOutcomeSource() then returns null.
 */
#include "skype/smsd_odbc_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "store/odbc_connection_string.h"

namespace norvane {
namespace {

// "server", "server:5432" or "server:/socket/folder", as the gateway reads Host.
std::pair<std::string, std::string> ServerAndPort(const std::string& host) {
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos) return {host, {}};
  const std::string after = host.substr(colon + 1);
  const bool port = !after.empty() && std::all_of(after.begin(), after.end(), [](unsigned char c) { return std::isdigit(c); });
  // Digits after the last colon are a port: "db:5432" gives {"db", "5432"}. Other text there
  // replaces the server: "db:/run/pg" gives {"/run/pg", ""}.
  return port ? std::pair{host.substr(0, colon), after} : std::pair{after, std::string()};
}

std::string ServerConnection(const std::string& driver, const SmsdDatabase& db) {
  const auto [server, port] = ServerAndPort(db.host.empty() ? std::string("localhost") : db.host);
  return OdbcConnectionString({{"DRIVER", driver},
                           {"Server", server},
                           {"Port", port},
                           {"Database", db.database},
                           {"UID", db.user},
                           {"PWD", db.password}});
}

}  // namespace

std::optional<SmsdOdbcTarget> SmsdOdbcTargetOf(const SmsdDatabase& db) {
  SmsdOdbcTarget target;
  if (db.driver == "odbc") {
    // The host setting is the data source name here, so it is not split into server and port.
    target.dataSource = db.host;
    target.user = db.user;
    target.password = db.password;
    return target;
  }
  if (db.driver == "sqlite3" || db.driver == "sqlite") {
    // An absolute `database` path replaces `dbdir`, as operator/ does; a relative one is appended
    // to it.
    const std::filesystem::path file =
        db.dbdir.empty() ? std::filesystem::path(db.database) : std::filesystem::path(db.dbdir) / db.database;
    // NoCreat: a path that names no database must fail, not leave an empty file behind.
    target.connectionString = OdbcConnectionString(
        {{"DRIVER", db.driver == "sqlite3" ? "SQLite3" : "SQLite"}, {"Database", file.string()}, {"NoCreat", "1"}});
    return target;
  }
  if (db.driver == "native_pgsql" || db.driver == "pgsql") {
    target.connectionString = ServerConnection("PostgreSQL Unicode", db);
    return target;
  }
  if (db.driver == "native_mysql" || db.driver == "mysql") {
    target.connectionString = ServerConnection("MySQL", db);
    return target;
  }
  return std::nullopt;
}

}  // namespace norvane

#pragma once
// How to reach an SQL backend's database over ODBC, from the gateway's own
// settings: the gateway talks to it with its own drivers (libdbi, native
// clients, ODBC), the link reads the same tables through unixODBC.
//   odbc                  the data source named by Host, with User and Password;
//   sqlite3, sqlite       the file DBDir/Database, through the SQLite ODBC drivers;
//   native_pgsql, pgsql   Host[:port], Database, User, Password, through the PostgreSQL ODBC driver;
//   native_mysql, mysql   the same through an ODBC driver registered as "MySQL".
// Other libdbi drivers have no known ODBC counterpart: nothing.
//
// Thread contract: pure functions.
#include <optional>
#include <string>

#include "skype/smsd_config.h"

namespace norvane {

struct SmsdOdbcTarget {
  std::string dataSource;        // set: connect to this DSN with user and password
  std::string user;
  std::string password;
  std::string connectionString;  // set instead: a DSN-less connection
};

std::optional<SmsdOdbcTarget> SmsdOdbcTargetOf(const SmsdDatabase& database);

}  // namespace norvane

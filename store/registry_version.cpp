/*
 * Keeps a change counter for table users inside the database itself, so that writers need not know
 * of it. EnsureRegistryVersion sets up the row and the triggers and can be run again;
 * ReadRegistryVersion reads the number.
 */
#include "store/registry_version.h"

#include <memory>
#include <string>

#include "store/odbc_statement.h"
#include "store/query_value.h"

namespace norvane {
namespace {

constexpr const char* kVersionName = "registry_version";

void Run(OdbcConnection& connection, const std::string& sql) { connection.CreateStatement()->Execute(sql); }

}  // namespace

void EnsureRegistryVersion(OdbcConnection& connection) {
  // Inserted only when missing, so a count already reached is not set back to 0.
  if (QueryValue(connection, "select count(*) from store_settings where name = ?", {kVersionName}) == "0") {
    connection.CreateStatement()->Execute("insert into store_settings (name, value) values (?, '0')", {kVersionName});
  }
  if (connection.IsPostgreSql()) {
    // Once per statement: an import of thousands of rows raises it once.
    Run(connection,
        "create or replace function norvane_registry_changed() returns trigger language plpgsql as "
        "'begin update store_settings set value = (value::bigint + 1)::text where name = ''registry_version''; "
        "perform pg_notify(''norvane_registry'', ''''); return null; end'");
    // A statement trigger also fires when no row matched, so a raised version does not prove a
    // change.
    Run(connection,
        "create or replace trigger users_registry_version after insert or update or delete on users "
        "for each statement execute function norvane_registry_changed()");
    return;
  }
  // SQLite triggers take one event each and fire per row: importing 1000 users raises the version
  // by 1000.
  for (const char* change : {"insert", "update", "delete"}) {
    Run(connection, std::string("create trigger if not exists users_registry_version_") + change + " after " + change +
                        " on users begin update store_settings set value = cast(value as integer) + 1 "
                        "where name = 'registry_version'; end");
  }
}

int64_t ReadRegistryVersion(OdbcConnection& connection) {
  return QueryNumber(connection, "select value from store_settings where name = ?", {kVersionName});
}

}  // namespace norvane

#pragma once
// Backup and restore of the embedded SQLite database.
//
// A backup is taken while the programs keep writing: VACUUM INTO copies the
// database as one read transaction sees it (every report committed before it
// began, none half-written), into a file beside the target that is renamed
// into place only once complete and synced. A restore replaces the database
// file only while no program uses it (DatabaseUseLock), after checking the
// backup is an intact Norvane database; the replaced file is kept beside it
// as "<database>.before-restore" together with its write-ahead log, which
// must not be replayed into the restored file.
//
// Thread contract: any thread; one backup or restore of a file at a time.
#include <filesystem>
#include <string>

#include "store/odbc_connection.h"

namespace norvane {

struct DatabaseCopyResult {
  bool ok = false;
  std::string message;  // what was done, or why not and what to do
};

// Copies the SQLite database `connection` is connected to into `target`. An
// existing target is replaced only when `replace`.
DatabaseCopyResult BackupSqliteDatabase(OdbcConnection& connection, const std::filesystem::path& target,
                                        bool replace);

// Replaces `database` by the backup `backup`.
DatabaseCopyResult RestoreSqliteDatabase(const std::filesystem::path& backup, const std::filesystem::path& database);

}  // namespace norvane

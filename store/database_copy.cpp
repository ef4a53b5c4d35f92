/*
 * Writes an open SQLite database out to a backup file, and puts such a file back in the database's
 * place. Both directions build the new file under a side name in the destination's folder, make it
 * private and sync it, and only then give it the final name, so an interrupted run never leaves a
 * half-written file there. A backup works through the caller's connection. A restore takes the
 * exclusive lock first, holds it until it returns, and checks its copy before it moves the current
 * database. ODBC and file errors come back as text in the result.
 */
#include "store/database_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "store/cg_odbc_ex.h"
#include "store/data_source.h"
#include "store/database_use_lock.h"
#include "store/odbc_connection_string.h"
#include "store/odbc_statement.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// Call it before any cleanup: a later close or remove may overwrite errno.
std::string ErrnoText() { return std::generic_category().message(errno); }

// A misuse has an empty message(), so what() stands in for it; line breaks become spaces to keep
// the result on one line.
std::string OdbcText(const CGOdbcEx& error) {
  std::string text = error.message().empty() ? error.what() : error.message();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// Appends to the full name, so "KV310.db" gives "KV310.db.partial". Staying in the same folder
// keeps both names on one file system, which rename and link require.
fs::path Beside(const fs::path& file, const std::string& suffix) {
  fs::path path = file;
  path += suffix;
  return path;
}

// The history tells where people were: a copy of it is its owner's only,
// and on disk before it takes the place of anything.
bool MakePrivateAndSync(const fs::path& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  if (!ok) error = "cannot write " + file.string() + ": " + ErrnoText();
  // Closed only after the error text is built, since close can change errno.
  if (fd >= 0) ::close(fd);
  return ok;
}

void RemoveQuietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

// An intact database that holds Norvane's history, checked through the same driver the programs use.
bool LooksLikeNorvaneDatabase(const fs::path& file, std::string& error) {
  try {
    OdbcConnection connection;
    connection.ConnectWithString(
        OdbcConnectionString({{"DRIVER", kSqliteDriverName}, {"Database", file.string()}, {"NoCreat", "1"}}));
    std::unique_ptr<OdbcStatement> check = connection.CreateStatement();
    check->Execute("PRAGMA integrity_check");
    const std::vector<std::string> verdict = check->FirstColumnValues();
    // An intact database answers with the single row "ok"; otherwise the rows describe problems,
    // and the first is enough for the message.
    if (verdict != std::vector<std::string>{"ok"}) {
      error = "it is damaged (" + (verdict.empty() ? std::string("no answer") : verdict.front()) + ")";
      return false;
    }
    std::unique_ptr<OdbcStatement> tables = connection.CreateStatement();
    tables->Execute("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('gpslog', 'users')");
    // The count comes back as text: "2" means both tables exist, while "1" or "0" refuses the
    // file.
    if (tables->FirstColumnValues() != std::vector<std::string>{"2"}) {
      error = "it holds no Norvane history (no gpslog and users tables)";
      return false;
    }
    return true;
  } catch (const CGOdbcEx& failure) {
    error = "it cannot be opened as a database (" + OdbcText(failure) + ")";
    return false;
  }
}

}  // namespace

DatabaseCopyResult BackupSqliteDatabase(OdbcConnection& connection, const fs::path& target, bool replace) {
  std::error_code ec;
  if (!replace && fs::exists(target, ec)) {
    return {false, target.string() + " exists; give --force to replace it, or choose another file"};
  }
  const fs::path partial = Beside(target, ".partial");
  // VACUUM INTO fails on an existing file that is not empty, so a leftover of an interrupted
  // backup has to go first.
  RemoveQuietly(partial);
  try {
    // SQLite writes a consistent snapshot that includes changes still in the write-ahead log,
    // which a plain copy of the file would miss. It refuses to run inside an open transaction on
    // this connection.
    connection.CreateStatement()->Execute("VACUUM INTO ?", {partial.string()});
  } catch (const CGOdbcEx& failure) {
    RemoveQuietly(partial);
    return {false, "cannot write the backup " + target.string() + ": " + OdbcText(failure) +
                       "; check that its folder exists, is writable and has room"};
  }
  std::string error;
  if (!MakePrivateAndSync(partial, error)) {
    RemoveQuietly(partial);
    return {false, error};
  }
  // Without --force a file that appeared meanwhile is not replaced either: link refuses an existing name.
  const bool placed = replace ? ::rename(partial.c_str(), target.c_str()) == 0
                              : ::link(partial.c_str(), target.c_str()) == 0;
  if (!placed) {
    error = "cannot write the backup " + target.string() + ": " + ErrnoText();
    RemoveQuietly(partial);
    return {false, error};
  }
  // After link the partial name is a second name of the finished backup, and removing it leaves
  // the target intact; after rename it is already gone.
  RemoveQuietly(partial);
  return {true, "Backup written to " + target.string()};
}

DatabaseCopyResult RestoreSqliteDatabase(const fs::path& backup, const fs::path& database) {
  std::error_code ec;
  if (!fs::is_regular_file(backup, ec)) return {false, backup.string() + " is not a file"};
  std::string error;
  const std::unique_ptr<DatabaseUseLock> exclusive = DatabaseUseLock::TryExclusive(database, error);
  if (!exclusive) return {false, "nothing was restored: " + error};

  const fs::path restoring = Beside(database, ".restoring");
  // The checks below run on this copy, so the bytes that were checked are the ones put in place
  // and the backup itself is not modified.
  fs::copy_file(backup, restoring, fs::copy_options::overwrite_existing, ec);
  if (ec) return {false, "cannot copy " + backup.string() + " to " + restoring.string() + ": " + ec.message()};
  if (!MakePrivateAndSync(restoring, error) || !LooksLikeNorvaneDatabase(restoring, error)) {
    RemoveQuietly(restoring);
    return {false, "nothing was restored: " + backup.string() + ": " + error};
  }

  // The replaced database goes aside whole: its write-ahead log and index go
  // with it (renamed as SQLite names them), so they are neither lost nor
  // replayed into the restored file.
  const fs::path before = Beside(database, ".before-restore");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path from = Beside(database, suffix);
    const fs::path to = Beside(before, suffix);
    // Removed even when there is no matching file to move now: a log left from an earlier restore
    // must not end up beside a different database. Only the latest replaced database is therefore
    // kept.
    RemoveQuietly(to);
    if (fs::exists(from, ec) && ::rename(from.c_str(), to.c_str()) != 0) {
      error = "cannot move " + from.string() + " aside: " + ErrnoText();
      RemoveQuietly(restoring);
      return {false, "nothing was restored: " + error};
    }
  }
  if (::rename(restoring.c_str(), database.c_str()) != 0) {
    error = ErrnoText();
    return {false, "cannot put the restored database in place (" + error + "); the previous one is " +
                       before.string() + ", rename it back to " + database.string()};
  }
  return {true, "Restored " + database.string() + " from " + backup.string() + "; the previous database is kept as " +
                    before.string()};
}

}  // namespace norvane

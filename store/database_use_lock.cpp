/*
 * Guards the database file with flock on a separate file beside it. TryExclusive and Shared both
 * open that file and lock it, differing in whether they wait, and hand back an object that owns
 * the descriptor and so the lock. HoldDatabaseInUse takes the shared form and keeps it in a static
 * map.
 */
#include "store/database_use_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <map>
#include <system_error>

namespace norvane {
namespace {

int OpenLockFile(const std::filesystem::path& database, std::string& error) {
  const std::filesystem::path path = DatabaseUseLockPath(database);
  // O_CLOEXEC keeps the descriptor out of programs started from this one, which would otherwise
  // hold the lock on after it ended.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) error = "cannot open " + path.string() + ": " + std::generic_category().message(errno);
  return fd;
}

int Lock(int fd, int operation) {
  int result = 0;
  // A signal can interrupt a waiting flock; that is no refusal, so it is tried again.
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

std::filesystem::path DatabaseUseLockPath(const std::filesystem::path& database) {
  std::filesystem::path path = database;
  // += extends the file name, so track.db gives track.db.lock; /= would add a path component.
  path += ".lock";
  return path;
}

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::TryExclusive(const std::filesystem::path& database,
                                                               std::string& error) {
  const int fd = OpenLockFile(database, error);
  if (fd < 0) return nullptr;
  if (Lock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The text is built before ::close, which may overwrite errno.
    error = errno == EWOULDBLOCK ? "the database is in use by a running Norvane program (the desktop, norvane-server "
                                   "or another norvane-cli); stop it first"
                                 : "cannot lock " + DatabaseUseLockPath(database).string() + ": " +
                                       std::generic_category().message(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(fd));
}

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::Shared(const std::filesystem::path& database, std::string& error) {
  const int fd = OpenLockFile(database, error);
  if (fd < 0) return nullptr;
  if (Lock(fd, LOCK_SH) != 0) {
    error = "cannot lock " + DatabaseUseLockPath(database).string() + ": " + std::generic_category().message(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(fd));
}

// Closing the descriptor releases the lock.
DatabaseUseLock::~DatabaseUseLock() { ::close(fd_); }

void HoldDatabaseInUse(const std::filesystem::path& database) {
  static std::mutex guard;
  // Kept for the process's life on purpose: the lock ends with the process.
  static std::map<std::filesystem::path, std::unique_ptr<DatabaseUseLock>> held;
  std::lock_guard hold(guard);
  // Only a lock that was obtained is recorded, so after a failure the next call tries again.
  if (held.count(database) != 0) return;
  std::string error;
  // Without a lock file (a read-only folder) the program still runs; only a
  // restore then cannot tell it is there.
  if (std::unique_ptr<DatabaseUseLock> lock = DatabaseUseLock::Shared(database, error)) {
    held.emplace(database, std::move(lock));
  }
}

}  // namespace norvane

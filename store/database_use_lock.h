#pragma once
// Who uses the embedded database file: every program that opens it (the
// desktop, norvane-server, norvane-cli) holds a shared lock on
// "<database>.lock" for as long as it runs, and a restore, which replaces the
// file, holds it exclusively. So a restore never pulls the file from under a
// running program, and a program started during a restore waits for it.
// The lock file stays in place: its inode, unlike the database's, never changes.
//
// Thread contract: any thread; the locks are the process's (flock).
#include <filesystem>
#include <memory>
#include <string>

namespace norvane {

// "<database>.lock" beside the database.
std::filesystem::path DatabaseUseLockPath(const std::filesystem::path& database);

class DatabaseUseLock {
 public:
  // The exclusive lock, or nothing (with `error` saying why) when another
  // program uses the database or the lock file cannot be made.
  static std::unique_ptr<DatabaseUseLock> TryExclusive(const std::filesystem::path& database, std::string& error);
  // The shared lock, waiting while a restore runs; nothing when the lock file cannot be made.
  static std::unique_ptr<DatabaseUseLock> Shared(const std::filesystem::path& database, std::string& error);

  ~DatabaseUseLock();
  DatabaseUseLock(const DatabaseUseLock&) = delete;
  DatabaseUseLock& operator=(const DatabaseUseLock&) = delete;

 private:
  explicit DatabaseUseLock(int fd) : fd_(fd) {}
  int fd_;
};

// Takes the shared lock of `database` for the rest of the process's life
// (once per database; later calls for the same file do nothing).
void HoldDatabaseInUse(const std::filesystem::path& database);

}  // namespace norvane

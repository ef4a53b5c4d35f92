// Backup of the embedded database while another connection keeps writing,
// and restore under the use lock, on real SQLite files through the ODBC driver.
#include "store/database_copy.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <chrono>

#include <atomic>
#include <fstream>
#include <thread>

#include "store/cg_odbc_ex.h"
#include "store/connection_pool.h"
#include "store/data_source.h"
#include "store/database_use_lock.h"
#include "store/odbc_connection_string.h"
#include "store/odbc_statement.h"
#include "tests/store/test_data_source.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

std::string Scalar(const fs::path& database, const std::string& sql) {
  OdbcConnection connection;
  connection.ConnectWithString(
      OdbcConnectionString({{"DRIVER", kSqliteDriverName}, {"Database", database.string()}, {"NoCreat", "1"}}));
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(sql);
  const std::vector<std::string> values = statement->FirstColumnValues();
  return values.empty() ? std::string() : values.front();
}

class DatabaseCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestOdbcIni();
    database_ = std::make_unique<TestDataSource>(Backend::kSqlite);
    database_->Run("CREATE TABLE probe (n INTEGER PRIMARY KEY)");
  }

  DatabaseCopyResult Backup(const fs::path& target, bool replace) {
    OdbcConnection connection;
    connection.Connect(database_->source().name, "", "");
    return BackupSqliteDatabase(connection, target, replace);
  }

  fs::path Folder() const { return database_->folder().path(); }

  std::unique_ptr<TestDataSource> database_;
};

// Every row committed before the backup began is in it, and the copy is one
// moment of the database: the numbers, written one per commit, have no gap.
TEST_F(DatabaseCopyTest, BackupWhileAnotherConnectionWritesHoldsACommittedPrefix) {
  std::atomic<int> committed{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    OdbcConnection connection;
    connection.Connect(database_->source().name, "", "");
    for (int n = 1; !stop; ++n) {
      connection.CreateStatement()->Execute("INSERT INTO probe (n) VALUES (?)", {int32_t{n}});
      committed = n;
    }
  });
  while (committed < 200) std::this_thread::yield();
  const int before = committed;
  const fs::path target = Folder() / "backup.db";
  const DatabaseCopyResult result = Backup(target, false);
  stop = true;
  writer.join();

  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(Scalar(target, "PRAGMA integrity_check"), "ok");
  const int copiedMax = std::stoi(Scalar(target, "SELECT max(n) FROM probe"));
  EXPECT_GE(copiedMax, before);
  EXPECT_EQ(Scalar(target, "SELECT count(*) FROM probe"), std::to_string(copiedMax)) << "rows missing in the middle";
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(Folder() / "backup.db.partial"));
}

TEST_F(DatabaseCopyTest, BackupTargetIsReplacedOnlyWhenAskedAndNeverLeftHalfWritten) {
  const fs::path target = Folder() / "existing.db";
  std::ofstream(target) << "keep me";
  DatabaseCopyResult refused = Backup(target, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("give --force"), std::string::npos) << refused.message;
  EXPECT_EQ(FileText(target), "keep me");

  DatabaseCopyResult replaced = Backup(target, true);
  ASSERT_TRUE(replaced.ok) << replaced.message;
  EXPECT_EQ(Scalar(target, "PRAGMA integrity_check"), "ok");

  const fs::path unwritable = Folder() / "no-such-folder" / "backup.db";
  DatabaseCopyResult failed = Backup(unwritable, false);
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.message.find(unwritable.string()), std::string::npos) << failed.message;
  EXPECT_FALSE(fs::exists(unwritable.parent_path()));
}

// Every program opens the store through OpenDataStore, which holds the file in use.
TEST_F(DatabaseCopyTest, AnOpenStoreHoldsTheDatabaseInUse) {
  std::string error;
  EXPECT_EQ(DatabaseUseLock::TryExclusive(database_->databaseFile(), error), nullptr);
  EXPECT_NE(error.find("in use by a running Norvane program"), std::string::npos) << error;
}

// The restored database takes the backup's place; the one it replaces goes
// aside with its write-ahead log, which must not be replayed into the new file.
TEST_F(DatabaseCopyTest, RestoreWaitsForNoProgramAndKeepsTheReplacedDatabaseWhole) {
  database_->Run("INSERT INTO probe (n) VALUES (7)");
  const fs::path backup = Folder() / "backup.db";
  ASSERT_TRUE(Backup(backup, false).ok);
  // A database of another installation, not opened by this process, with a log of its own.
  const fs::path live = Folder() / "other" / "KV310.db";
  fs::create_directories(live.parent_path());
  fs::copy_file(backup, live);
  std::ofstream(fs::path(live.string() + "-wal")) << "unreplayed log";

  {
    std::string error;
    const auto running = DatabaseUseLock::Shared(live, error);
    ASSERT_NE(running, nullptr) << error;
    const DatabaseCopyResult refused = RestoreSqliteDatabase(backup, live);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("stop it first"), std::string::npos) << refused.message;
    EXPECT_EQ(FileText(fs::path(live.string() + "-wal")), "unreplayed log");
  }

  const DatabaseCopyResult restored = RestoreSqliteDatabase(backup, live);
  ASSERT_TRUE(restored.ok) << restored.message;
  EXPECT_EQ(Scalar(live, "SELECT n FROM probe"), "7");
  EXPECT_FALSE(fs::exists(live.string() + "-wal"));
  EXPECT_EQ(FileText(live.string() + ".before-restore-wal"), "unreplayed log");
  EXPECT_TRUE(fs::exists(live.string() + ".before-restore"));
}

// A program killed with SIGKILL cannot let go of the database itself; the
// kernel does, so a restore is not blocked for ever by a crashed program.
TEST_F(DatabaseCopyTest, RestoreGoesAheadOnceTheProgramHoldingTheDatabaseIsKilled) {
  const fs::path backup = Folder() / "backup.db";
  ASSERT_TRUE(Backup(backup, false).ok);
  const fs::path live = Folder() / "other" / "KV310.db";
  fs::create_directories(live.parent_path());
  fs::copy_file(backup, live);
  // Another process holding the shared lock as every Norvane program does.
  // One process of its own: `flock --close CMD` let its forked command hold
  // the lock too until that child closed it, so a kill caught the child
  // still holding it, and the lock outlived the process the test waited for.
  const std::string lockPath = DatabaseUseLockPath(live).string();
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {  // only async-signal-safe calls between fork and _exit
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
    for (;;) ::pause();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string error;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!DatabaseUseLock::TryExclusive(live, error)) break;  // the holder has it
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(RestoreSqliteDatabase(backup, live).ok) << "restored under a running program";

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  const DatabaseCopyResult restored = RestoreSqliteDatabase(backup, live);
  EXPECT_TRUE(restored.ok) << restored.message;
}

TEST_F(DatabaseCopyTest, RestoreRefusesWhatIsNotANorvaneDatabaseAndLeavesTheDatabaseAlone) {
  const fs::path live = Folder() / "other" / "KV310.db";
  fs::create_directories(live.parent_path());
  ASSERT_TRUE(Backup(live, false).ok);
  const fs::path foreign = Folder() / "foreign.db";
  {
    OdbcConnection connection;
    connection.ConnectWithString(
        OdbcConnectionString({{"DRIVER", kSqliteDriverName}, {"Database", foreign.string()}}));
    connection.CreateStatement()->Execute("CREATE TABLE notes (t TEXT)");
  }
  const fs::path text = Folder() / "notes.txt";
  std::ofstream(text) << "not a database";
  const struct {
    fs::path backup;
    const char* reason;
  } cases[] = {
      {foreign, "holds no Norvane history"},
      {text, "cannot be opened as a database"},
      {Folder() / "missing.db", "is not a file"},
  };
  for (const auto& c : cases) {
    const DatabaseCopyResult refused = RestoreSqliteDatabase(c.backup, live);
    EXPECT_FALSE(refused.ok) << c.backup;
    EXPECT_NE(refused.message.find(c.reason), std::string::npos) << refused.message;
    EXPECT_EQ(Scalar(live, "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(fs::exists(live.string() + ".before-restore")) << c.backup;
    EXPECT_FALSE(fs::exists(live.string() + ".restoring")) << c.backup;
  }
}

}  // namespace
}  // namespace norvane::test

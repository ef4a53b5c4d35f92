// The embedded database on a disk that fills up: writes fail, and every failed
// piece of work still gives back its connection with the files it holds.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "store/cg_odbc_ex.h"
#include "store/connection_pool.h"
#include "store/database_copy.h"
#include "store/position_log.h"
#include "tests/store/test_data_source.h"

namespace norvane::test {
namespace {

size_t OpenDescriptorCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// No file of this process grows past its size now, as on a full disk (a
// write beyond fails with EFBIG instead of a signal).
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit full = saved_;
    full.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &full);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(FullDiskTest, FailedBatchesLeaveNoConnectionOrFileOpen) {
  TestDataSource database(Backend::kSqlite);
  ConnectionPool pool(database.source());
  PositionLog log(pool);
  PositionReport report;
  report.imei = "356000000000001";
  report.messageStatus = std::string(200, 's');
  const std::vector<PositionReport> batch(200, report);
  log.InsertBatch(batch);
  const size_t descriptorsBefore = OpenDescriptorCount();
  int failed = 0;
  {
    uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(database.databaseFile().parent_path()))
      if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    FullDisk full(static_cast<rlim_t>(largest));
    for (int i = 0; i < 20; ++i) {
      try {
        log.InsertBatch(batch);
      } catch (const CGOdbcEx& error) {
        ++failed;
      }
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_LE(OpenDescriptorCount(), descriptorsBefore);
  EXPECT_LE(pool.IdleCount(), 1u);
  // With room again, the same pool stores.
  log.InsertBatch(batch);
}

// A backup that runs out of room says so and leaves neither the target nor
// its half-written copy behind; the database itself is untouched.
TEST(FullDiskTest, BackupThatRunsOutOfRoomLeavesNoFile) {
  TestDataSource database(Backend::kSqlite);
  ConnectionPool pool(database.source());
  PositionReport report;
  report.imei = "356000000000001";
  report.messageStatus = std::string(200, 's');
  PositionLog(pool).InsertBatch(std::vector<PositionReport>(200, report));
  const std::filesystem::path target = database.folder().path() / "backup.db";
  OdbcConnection connection;
  connection.Connect(database.source().name, "", "");
  DatabaseCopyResult result;
  {
    FullDisk full(8 * 1024);
    result = BackupSqliteDatabase(connection, target, false);
  }
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("has room"), std::string::npos) << result.message;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".partial"));
  // With room again, the same connection backs up.
  EXPECT_TRUE(BackupSqliteDatabase(connection, target, false).ok);
}

}  // namespace
}  // namespace norvane::test

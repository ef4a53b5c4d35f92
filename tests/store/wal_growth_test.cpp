// The embedded database's write-ahead log stays bounded while another
// process reads without pause (a client counting every tracker's rows, a
// console following) and the intake stores at full speed. Each read holds a
// snapshot; a passive checkpoint copies the log back but can never start it
// over while some read is always under way, and under overload the log grew
// by 180 MB a second until the disk was full.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "store/connection_pool.h"
#include "store/data_source.h"
#include "store/position_log.h"
#include "store/sqlite_report_writer.h"
#include "tests/store/test_data_source.h"

namespace norvane::test {
namespace {

constexpr int kTrackers = 5000;
constexpr int kBatches = 45;

std::vector<PositionReport> Batch(int number) {
  std::vector<PositionReport> batch;
  for (int tracker = 0; tracker < kTrackers; ++tracker) {
    for (int report = 0; report < 5; ++report) {
      PositionReport row;
      row.imei = std::to_string(356000000000000 + tracker);
      row.receiveTimeLong = 1214550000 + number;
      row.gpsTimeLong = number * 5 + report;
      row.messageStatus = std::string(200, 'a' + number % 26);  // rows of a full size
      batch.push_back(row);
    }
  }
  return batch;
}

// Short reads one after another on a connection of its own, as another
// process's queries: there is hardly a moment without one.
class BusyReader {
 public:
  explicit BusyReader(const std::filesystem::path& file) {
    thread_ = std::thread([this, file] {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
      sqlite3_stmt* count = nullptr;
      sqlite3_prepare_v2(db, "select count(*) from gpslog where imei = ?", -1, &count, nullptr);
      for (int tracker = 0; !stop_.load(); tracker = (tracker + 1) % kTrackers) {
        const std::string imei = std::to_string(356000000000000 + tracker);
        sqlite3_bind_text(count, 1, imei.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(count) == SQLITE_ROW) {
        }
        sqlite3_reset(count);
        reads_.fetch_add(1);
      }
      sqlite3_finalize(count);
      sqlite3_close(db);
    });
  }
  ~BusyReader() {
    stop_.store(true);
    thread_.join();
  }
  int reads() const { return reads_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> reads_{0};
  std::thread thread_;
};

class WalGrowthTest : public ::testing::Test {
 protected:
  WalGrowthTest() { log_.InsertBatch(Batch(0)); }
  uintmax_t WalBytes() const { return std::filesystem::file_size(file_.string() + "-wal"); }

  TestDataSource database_{Backend::kSqlite};
  ConnectionPool pool_{database_.source()};
  PositionLog log_{pool_};
  const std::filesystem::path file_ = SqliteFileOfDataSource(database_.source().name);
};

TEST_F(WalGrowthTest, StaysBoundedWhileAnotherProcessReadsWithoutPause) {
  uintmax_t largest = 0;
  {
    BusyReader reader(file_);
    for (int number = 1; number <= kBatches; ++number) {
      log_.InsertBatch(Batch(number));
      largest = std::max(largest, WalBytes());
    }
    EXPECT_GT(reader.reads(), kBatches) << "the reader did not keep up its reads";
  }
  EXPECT_LT(largest, kSqliteWalBoundBytes + (uintmax_t{8} << 20))
      << "the write-ahead log grew to " << (largest >> 20) << " MiB";
}

// A read that holds its snapshot across many batches (an export) keeps the
// log past the bound: the batches still go in, and the first one after the
// read ends empties the log.
TEST_F(WalGrowthTest, ALongReadHoldsTheLogOnlyWhileItLasts) {
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "begin; select count(*) from gpslog;", nullptr, nullptr, nullptr), SQLITE_OK);
  int number = 1;
  for (; WalBytes() < kSqliteWalBoundBytes && number <= 2 * kBatches; ++number) {
    ASSERT_NO_THROW(log_.InsertBatch(Batch(number))) << "batch " << number << " while the read lasts";
  }
  EXPECT_GE(WalBytes(), kSqliteWalBoundBytes) << "the log never reached the bound";
  sqlite3_exec(reader, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  log_.InsertBatch(Batch(number));
  EXPECT_LT(WalBytes(), kSqliteWalBoundBytes / 4) << "the log was not emptied once the read ended";
}

}  // namespace
}  // namespace norvane::test

// A batch the embedded database took is on the disk when InsertBatch
// returns: the intake removes journal segments once their reports are
// committed, so a commit that a power loss could still take back would lose
// reports. Every file SQLite opens in this process goes through a VFS that
// counts the syncs of write-ahead logs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "store/connection_pool.h"
#include "store/journal_progress.h"
#include "store/position_log.h"
#include "tests/store/test_data_source.h"

namespace norvane::test {
namespace {

std::atomic<int> walSyncs{0};

// A file of the wrapped VFS: SQLite's own file object follows this header.
struct CountedFile {
  sqlite3_file base;
  bool wal;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CountedFile* Counted(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file); }
const sqlite3_io_methods* Real(sqlite3_file* file) { return Counted(file)->real()->pMethods; }

int Close(sqlite3_file* f) { return Real(f)->xClose(Counted(f)->real()); }
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->xRead(Counted(f)->real(), b, n, o); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return Real(f)->xWrite(Counted(f)->real(), b, n, o); }
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->xTruncate(Counted(f)->real(), size); }
int Sync(sqlite3_file* f, int flags) {
  if (Counted(f)->wal) walSyncs.fetch_add(1);
  return Real(f)->xSync(Counted(f)->real(), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->xFileSize(Counted(f)->real(), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->xLock(Counted(f)->real(), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->xUnlock(Counted(f)->real(), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->xCheckReservedLock(Counted(f)->real(), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->xFileControl(Counted(f)->real(), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->xSectorSize(Counted(f)->real()); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->xDeviceCharacteristics(Counted(f)->real()); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Real(f)->xShmMap(Counted(f)->real(), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->xShmLock(Counted(f)->real(), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->xShmBarrier(Counted(f)->real()); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->xShmUnmap(Counted(f)->real(), deleteFlag); }

// Version 2: no memory-mapped reads, which would need xFetch.
const sqlite3_io_methods kCountedMethods = {
    2,         Close,       Read,   Write,      Truncate,   Sync,     FileSize,
    Lock,      Unlock,      CheckReservedLock,  FileControl, SectorSize, DeviceCharacteristics,
    ShmMap,    ShmLock,     ShmBarrier,         ShmUnmap,    nullptr,    nullptr};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  CountedFile* counted = Counted(file);
  counted->base.pMethods = nullptr;
  const int result = realVfs->xOpen(realVfs, name, counted->real(), flags, outFlags);
  if (counted->real()->pMethods == nullptr) return result;
  counted->wal = (flags & SQLITE_OPEN_WAL) != 0;
  counted->base.pMethods = &kCountedMethods;
  return result;
}

class CountingVfsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    realVfs = sqlite3_vfs_find(nullptr);
    countingVfs = *realVfs;
    countingVfs.zName = "norvane-counting";
    countingVfs.szOsFile = static_cast<int>(sizeof(CountedFile)) + realVfs->szOsFile;
    countingVfs.xOpen = Open;
    ASSERT_EQ(sqlite3_vfs_register(&countingVfs, 1), SQLITE_OK);
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CountingVfsEnvironment);

TEST(DurableBatchTest, TheWriteAheadLogIsSyncedBeforeTheBatchIsTakenAsStored) {
  TestDataSource database(Backend::kSqlite);
  ConnectionPool pool(database.source());
  PositionLog log(pool);
  PositionReport report;
  report.imei = "356000000000001";
  report.receiveTimeLong = 1214550000;
  std::vector<PositionReport> batch(50, report);
  for (size_t i = 0; i < batch.size(); ++i) batch[i].gpsTimeLong = static_cast<int64_t>(i);
  log.InsertBatch(batch, JournalMark{"journal", 50});  // opens the writer and the log
  for (const uint64_t last : {100u, 150u}) {
    const int before = walSyncs.load();
    log.InsertBatch(batch, JournalMark{"journal", last});
    EXPECT_GT(walSyncs.load(), before) << "a batch was committed without a sync of the write-ahead log";
  }
}

}  // namespace
}  // namespace norvane::test

// The journal's backlog read from its files while a real journal holds them
// open, against the database's progress row on both databases.
#include "tracking/journal_backlog_on_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "store/journal_progress.h"
#include "tests/store/backend_test.h"
#include "tracking/report_journal.h"

namespace norvane::test {
namespace {

constexpr int64_t kFirstReceiveTime = 1700000000;
constexpr int64_t kNow = kFirstReceiveTime + 3600;

class JournalBacklogOnDiskTest : public BackendTest {
 protected:
  JournalOptions Options() {
    JournalOptions options;
    options.folder = database().folder() / "journal";
    options.segmentBytes = 400;  // a few records each: trimming removes whole segments
    return options;
  }

  // Appends reports received one second apart; returns their sequences once all are durable.
  static std::vector<uint64_t> Append(ReportJournal& journal, int count) {
    std::atomic<int> done{0};
    for (int i = 0; i < count; ++i) {
      PositionReport report;
      report.imei = "356000000000001";
      report.receiveTimeLong = kFirstReceiveTime + i;
      report.messageStatus = std::to_string(i);
      journal.Append(report, [&](bool, PositionReport&) { ++done; });
    }
    while (done.load() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint64_t> sequences;
    for (const JournalRecord& record : journal.ReadAfter(0, 1000, std::chrono::milliseconds(0))) {
      sequences.push_back(record.sequence);
    }
    return sequences;
  }

  JournalBacklogOnDisk Read() { return ReadJournalBacklog(Options().folder, *pool().Acquire()); }
};

TEST_P(JournalBacklogOnDiskTest, CountsWhatTheDatabaseHasNotTakenWhileTheJournalIsOpen) {
  ReportJournal journal(Options());
  const std::vector<uint64_t> sequences = Append(journal, 10);
  ASSERT_EQ(sequences.size(), 10u);
  WriteJournalProgress(*pool().Acquire(), {journal.Id(), sequences[3]});
  journal.Trim(sequences[1]);  // older segments go, as the drainer trims behind the database

  JournalBacklogOnDisk read = Read();
  EXPECT_TRUE(read.present);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.backlog, (JournalBacklog{6, kFirstReceiveTime + 4}));
  EXPECT_EQ(JournalBacklogOnDiskText(read, kNow), "Journal: " + JournalBacklogText(6, kFirstReceiveTime + 4, kNow));

  // Half a record, as the writer leaves it for a moment in the middle of its write.
  std::vector<std::filesystem::path> segments;
  for (const auto& entry : std::filesystem::directory_iterator(Options().folder)) {
    if (entry.path().extension() == ".journal") segments.push_back(entry.path());
  }
  std::sort(segments.begin(), segments.end());
  std::ofstream(segments.back(), std::ios::binary | std::ios::app) << std::string("\x40\x00\x00\x00\x12", 5);
  EXPECT_EQ(Read().backlog.reports, 6u);

  WriteJournalProgress(*pool().Acquire(), {journal.Id(), sequences.back()});
  EXPECT_EQ(JournalBacklogOnDiskText(Read(), kNow), "Journal: no report waits for the database");
}

// Records the journal last gave to another database (its "taken") are never
// sent to this one, so they are no backlog of it either.
TEST_P(JournalBacklogOnDiskTest, RecordsTakenByAnotherDatabaseAreNoBacklog) {
  ReportJournal journal(Options());
  const std::vector<uint64_t> sequences = Append(journal, 10);
  ASSERT_EQ(sequences.size(), 10u);
  journal.Trim(sequences[7]);
  EXPECT_EQ(Read().backlog, (JournalBacklog{2, kFirstReceiveTime + 8}));
}

TEST_P(JournalBacklogOnDiskTest, NoJournalSaysTheServiceHasNotRunHere) {
  const JournalBacklogOnDisk read = Read();
  EXPECT_FALSE(read.present);
  EXPECT_EQ(JournalBacklogOnDiskText(read, kNow),
            "Journal: none in " + Options().folder.string() + " (the GPRS service has not run on this computer)");
}

NORVANE_ON_BOTH_BACKENDS(JournalBacklogOnDiskTest);

}  // namespace
}  // namespace norvane::test

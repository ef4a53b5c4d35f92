// The intake journal on a real folder: durable appends, reopening after a
// crash left a record half-written, the size cap, trimming and its segments.
#include "tracking/report_journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

using std::chrono::milliseconds;

PositionReport Report(int number) {
  PositionReport report;
  report.imei = "356000000000001";
  report.trackerName = "Walker";
  report.reportKind = 4;
  report.receiveTimeLong = 1700000000 + number;
  report.gpsTimeLong = 4102444800LL + number;  // beyond 2038
  report.messageStatus = "status " + std::to_string(number) + " \xC3\xA9";
  return report;
}

std::vector<std::string> Statuses(const std::vector<JournalRecord>& records) {
  std::vector<std::string> statuses;
  for (const JournalRecord& record : records) statuses.push_back(record.report.messageStatus);
  return statuses;
}

// Appends and waits until each append is durable; returns how many were kept.
// Each completion, kept or refused, is handed its own report.
int AppendAll(ReportJournal& journal, int from, int count) {
  std::atomic<int> kept{0};
  std::atomic<int> done{0};
  for (int i = from; i < from + count; ++i) {
    journal.Append(Report(i), [&, i](bool ok, PositionReport& report) {
      EXPECT_EQ(report, Report(i));
      if (ok) ++kept;
      ++done;
    });
  }
  while (done.load() < count) std::this_thread::sleep_for(milliseconds(1));
  return kept.load();
}

std::vector<std::filesystem::path> Segments(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".journal") found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

class ReportJournalTest : public ::testing::Test {
 protected:
  JournalOptions Options() const {
    JournalOptions options;
    options.folder = folder_ / "journal";
    return options;
  }
  test::TempDir folder_;
};

TEST_F(ReportJournalTest, RecordsComeBackWholeAndInOrderAlsoAfterReopening) {
  std::string id;
  {
    ReportJournal journal(Options());
    id = journal.Id();
    ASSERT_EQ(AppendAll(journal, 0, 3), 3);
    const auto records = journal.ReadAfter(0, 100, milliseconds(0));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].report, Report(0));
    EXPECT_EQ(Statuses(journal.ReadAfter(records[0].sequence, 100, milliseconds(0))),
              (std::vector<std::string>{Report(1).messageStatus, Report(2).messageStatus}));
  }
  ReportJournal reopened(Options());
  EXPECT_EQ(reopened.Id(), id);
  ASSERT_EQ(AppendAll(reopened, 3, 1), 1);
  const auto records = reopened.ReadAfter(0, 100, milliseconds(0));
  ASSERT_EQ(records.size(), 4u);
  for (size_t i = 1; i < records.size(); ++i) EXPECT_GT(records[i].sequence, records[i - 1].sequence);
  EXPECT_EQ(records[3].report, Report(3));
}

// The reader takes a segment in pieces: records that straddle a piece, and a
// record longer than a piece, still come back whole and in order.
TEST_F(ReportJournalTest, LongBacklogAndARecordLongerThanAReadComeBackWhole) {
  ReportJournal journal(Options());
  ASSERT_EQ(AppendAll(journal, 0, 3000), 3000);
  PositionReport huge = Report(3000);
  huge.messageStatus.assign(kMaxJournalPayloadBytes / 2, 'x');
  std::atomic<bool> kept{false};
  journal.Append(huge, [&](bool ok, PositionReport&) { kept = ok; });
  ASSERT_EQ(AppendAll(journal, 3001, 3000), 3000);
  ASSERT_TRUE(kept.load());

  std::vector<JournalRecord> all;
  for (uint64_t after = 0;;) {
    std::vector<JournalRecord> records = journal.ReadAfter(after, 700, milliseconds(0));
    if (records.empty()) break;
    after = records.back().sequence;
    for (JournalRecord& record : records) all.push_back(std::move(record));
  }
  ASSERT_EQ(all.size(), 6001u);
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i].report, i == 3000 ? huge : Report(static_cast<int>(i))) << "record " << i;
  }
}

TEST_F(ReportJournalTest, RecordCutShortByACrashIsCutOffAndAppendingGoesOn) {
  {
    ReportJournal journal(Options());
    ASSERT_EQ(AppendAll(journal, 0, 2), 2);
  }
  const auto segment = Segments(Options().folder).back();
  const auto whole = std::filesystem::file_size(segment);
  {
    // Half of a third record, as a process killed in the middle of its write leaves it.
    std::ofstream out(segment, std::ios::binary | std::ios::app);
    out << std::string("\x40\x00\x00\x00\x12\x34", 6);
  }
  ReportJournal journal(Options());
  EXPECT_EQ(std::filesystem::file_size(segment), whole);
  ASSERT_EQ(AppendAll(journal, 2, 1), 1);
  EXPECT_EQ(Statuses(journal.ReadAfter(0, 100, milliseconds(0))),
            (std::vector<std::string>{Report(0).messageStatus, Report(1).messageStatus, Report(2).messageStatus}));
}

TEST_F(ReportJournalTest, FullJournalRefusesAndSaysWhy) {
  JournalOptions options = Options();
  options.maxBytes = 2000;
  ReportJournal journal(options);
  const int kept = AppendAll(journal, 0, 50);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 50);
  EXPECT_NE(journal.LastRefusal().find("journal is full"), std::string::npos) << journal.LastRefusal();
  // The backlog taken by the database makes room again.
  journal.Trim(journal.DurableSequence());
  EXPECT_GT(AppendAll(journal, 50, 5), 0);
}

TEST_F(ReportJournalTest, DiskThatRefusesAWriteRefusesThoseReportsAndLeavesNoTornRecord) {
  std::vector<std::string> kept;
  {
    ReportJournal journal(Options());
    ASSERT_EQ(AppendAll(journal, 0, 2), 2);
    const auto segment = Segments(Options().folder).back();
    // No file of this process grows past its size now, as on a full disk.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit full = saved;
    full.rlim_cur = std::filesystem::file_size(segment) + 100;  // room for part of one record
    ::setrlimit(RLIMIT_FSIZE, &full);
    const int keptWhileFull = AppendAll(journal, 2, 3);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(keptWhileFull, 0);
    EXPECT_NE(journal.LastRefusal().find("cannot be written"), std::string::npos) << journal.LastRefusal();
    // With room again, appending goes on behind the whole records.
    ASSERT_EQ(AppendAll(journal, 5, 1), 1);
    kept = Statuses(journal.ReadAfter(0, 100, milliseconds(0)));
  }
  const std::vector<std::string> expected{Report(0).messageStatus, Report(1).messageStatus, Report(5).messageStatus};
  EXPECT_EQ(kept, expected);
  ReportJournal reopened(Options());
  EXPECT_EQ(Statuses(reopened.ReadAfter(0, 100, milliseconds(0))), expected);
}

TEST_F(ReportJournalTest, TrimmingRemovesTakenSegmentsButNumberingGoesOnAfterReopening) {
  JournalOptions options = Options();
  options.segmentBytes = 1000;  // a few records each
  uint64_t last = 0;
  {
    ReportJournal journal(options);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(AppendAll(journal, i, 1), 1);
    EXPECT_GE(Segments(options.folder).size(), 3u);
    const auto records = journal.ReadAfter(0, 100, milliseconds(0));
    ASSERT_EQ(records.size(), 20u);
    // Taken up to the tenth: the segments before it go, none after it.
    journal.Trim(records[9].sequence);
    EXPECT_EQ(journal.ReadAfter(records[9].sequence, 100, milliseconds(0)).size(), 10u);
    last = records.back().sequence;
    journal.Trim(last);
    EXPECT_EQ(Segments(options.folder).size(), 1u);  // the newest always stays
  }
  ReportJournal reopened(options);
  ASSERT_EQ(AppendAll(reopened, 20, 1), 1);
  const auto records = reopened.ReadAfter(last, 100, milliseconds(0));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_GT(records[0].sequence, last);
}

// Under steady load the database takes a full segment, a new one begins, and
// the old one goes: what was taken of it must leave the cap's count with it.
TEST_F(ReportJournalTest, SegmentTakenWholeThenRemovedLeavesRoomUnderTheCap) {
  JournalOptions options = Options();
  options.segmentBytes = 1000;
  ReportJournal journal(options);
  int next = 0;
  while (Segments(options.folder).empty() || std::filesystem::file_size(Segments(options.folder).back()) < 1000) {
    ASSERT_EQ(AppendAll(journal, next++, 1), 1);
  }
  journal.Trim(journal.DurableSequence());
  ASSERT_EQ(AppendAll(journal, next++, 2), 2);  // the first begins a new segment
  const auto waiting = journal.ReadAfter(journal.TakenSequence(), 100, milliseconds(0));
  ASSERT_EQ(waiting.size(), 2u);
  journal.Trim(waiting[0].sequence);
  ASSERT_EQ(Segments(options.folder).size(), 1u);
  EXPECT_EQ(AppendAll(journal, next++, 1), 1) << journal.LastRefusal();
}

TEST_F(ReportJournalTest, ReaderWaitsForTheNextDurableRecord) {
  ReportJournal journal(Options());
  std::thread appender([&] {
    std::this_thread::sleep_for(milliseconds(100));
    AppendAll(journal, 0, 1);
  });
  const auto records = journal.ReadAfter(0, 10, milliseconds(10000));
  appender.join();
  EXPECT_EQ(records.size(), 1u);
}

// The drainer's gathering under load: it waits for a whole batch, not for
// the first record; it stops waiting once the intake went quiet, and a stop
// ends the wait at once.
TEST_F(ReportJournalTest, GatheringWaitsForTheWholeCountWhileRecordsKeepComing) {
  constexpr milliseconds kLong{60000};
  ReportJournal journal(Options());
  AppendAll(journal, 0, 3);
  EXPECT_TRUE(journal.WaitForRecords(0, 3, milliseconds(0), kLong));
  EXPECT_FALSE(journal.WaitForRecords(1, 3, milliseconds(0), kLong));  // two follow record 1
  std::thread appender([&] {
    std::this_thread::sleep_for(milliseconds(100));
    AppendAll(journal, 3, 1);
    AppendAll(journal, 4, 1);
  });
  EXPECT_TRUE(journal.WaitForRecords(1, 4, kLong, kLong));
  appender.join();

  const auto quietBegan = std::chrono::steady_clock::now();
  EXPECT_FALSE(journal.WaitForRecords(0, 1000, kLong, milliseconds(50)));
  EXPECT_LT(std::chrono::steady_clock::now() - quietBegan, kLong / 2) << "nothing came: the wait ends";

  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(100));
    journal.WakeReaders();
  });
  const auto waitBegan = std::chrono::steady_clock::now();
  EXPECT_FALSE(journal.WaitForRecords(0, 1000, kLong, kLong));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - waitBegan, kLong / 2);
}

// After a small group the writer pauses to gather the next one; a stop
// during that pause still makes the report appended meanwhile durable.
TEST_F(ReportJournalTest, ReportAppendedWhileTheWriterGathersIsKeptWhenTheJournalStops) {
  std::atomic<int> kept{0};
  {
    ReportJournal journal(Options());
    ASSERT_EQ(AppendAll(journal, 0, 1), 1);
    journal.Append(Report(1), [&](bool ok, PositionReport&) { kept += ok ? 1 : 0; });
  }
  EXPECT_EQ(kept.load(), 1);
  ReportJournal reopened(Options());
  EXPECT_EQ(Statuses(reopened.ReadAfter(0, 10, milliseconds(0))),
            (std::vector<std::string>{Report(0).messageStatus, Report(1).messageStatus}));
}

TEST_F(ReportJournalTest, SecondProgramOnTheSameJournalIsRefused) {
  ReportJournal journal(Options());
  try {
    ReportJournal second(Options());
    FAIL() << "opened twice";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("in use by another running Norvane program"), std::string::npos);
  }
}

}  // namespace
}  // namespace norvane

#pragma once
// The intake journal: every accepted report is appended to a local file and
// made durable (fdatasync, by group) before the tracker is answered, so that
// no answered report is lost when the process dies or the database is away.
// The journal drainer moves the records into the database in order.
//
// On disk: a folder (owner only) holding
//   id                       a random name of this journal, which the
//                            database's progress row is kept under
//   taken                    the highest sequence a database took
//   <first sequence>.journal segments of records (journal_record.h), the
//                            newest one being appended to
// Records carry increasing sequence numbers (gaps are allowed). A segment goes
// once every record in it is in the database; the newest one always stays, so
// numbering goes on after a restart. A record cut short by a crash is cut off
// when the journal opens.
//
// Thread contract: Append from any number of threads; completions run on the
// journal's writer thread (or at once on the caller's, when refused). Reading
// and trimming from the drainer's thread. One process per folder at a time
// (an exclusive lock on the folder).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tracking/journal_record.h"

namespace norvane {

struct JournalOptions {
  std::filesystem::path folder;
  // Beyond this much on disk, reports are refused (and so not answered)
  // until the database has taken the backlog.
  uint64_t maxBytes = 1024ull << 20;
  // A segment this large is closed and a new one begun, so that trimming
  // frees the disk in steps.
  uint64_t segmentBytes = 8ull << 20;
};

// The journal in $XDG_DATA_HOME/Norvane/journal, at most `maxMegabytes` MiB.
JournalOptions DefaultJournalOptions(uint32_t maxMegabytes);

class ReportJournal {
 public:
  // After a sync that carried fewer reports than this, the writer waits
  // kGatherPause before it takes the next group, so that one sync carries a
  // couple of milliseconds' reports: at 5,000 reports/s from 10,000 trackers
  // a sync carried five, and the syncs took a fifth of the server's CPU. A larger
  // group means the intake is busy: its syncs follow each other at once and
  // carry more by themselves. A report that arrives after a quiet while is
  // written at once.
  static constexpr size_t kGatherBelowReports = 64;
  static constexpr std::chrono::milliseconds kGatherPause{2};

  // Called once per appended report: true once it is durable, false when it
  // could not be kept (the journal is full, or the disk refuses). The report
  // is the one appended, which the journal needs no more: the completion may
  // take it, so a report waiting for the disk is held once.
  using Completion = std::function<void(bool kept, PositionReport& report)>;

  // Opens the journal, creating it when missing. Throws std::runtime_error
  // with a text that says what to do (folder not writable, used by another
  // running program).
  explicit ReportJournal(JournalOptions options);
  // Makes everything appended durable (and completes it) first.
  ~ReportJournal();
  ReportJournal(const ReportJournal&) = delete;
  ReportJournal& operator=(const ReportJournal&) = delete;

  void Append(PositionReport report, Completion done);

  const std::string& Id() const { return id_; }
  // The newest durable record's sequence (0: none yet).
  uint64_t DurableSequence() const;
  uint64_t DiskBytes() const;
  // A short text of the last refusal ("the journal is full ..."), empty when none.
  std::string LastRefusal() const;

  // Durable records after `after`, in order, at most `most`; waits up to
  // `wait` for one to arrive when there is none.
  std::vector<JournalRecord> ReadAfter(uint64_t after, size_t most, std::chrono::milliseconds wait);
  // Waits up to `wait` until at least `count` durable records follow `after`,
  // and no longer than `quiet` after the last record became durable (or
  // until WakeReaders); true when they do.
  bool WaitForRecords(uint64_t after, uint64_t count, std::chrono::milliseconds wait, std::chrono::milliseconds quiet);
  // Every record up to `sequence` is in the database: their segments go, and
  // the journal remembers it (see TakenSequence).
  void Trim(uint64_t sequence);
  // The highest sequence the database took, as this journal last heard: the
  // newest segment stays, and its records must not go to another database
  // the program is pointed at later.
  uint64_t TakenSequence() const;
  // Ends every wait in ReadAfter (the drainer stops).
  void WakeReaders();

 private:
  struct Segment {
    std::filesystem::path path;
    uint64_t bytes = 0;  // durable bytes
  };
  struct Pending {
    uint64_t sequence;
    PositionReport report;
    Completion done;
  };
  // Where reading goes on from: the record after `sequence` starts at `offset`
  // of the segment that begins with `segment`.
  struct Cursor {
    uint64_t sequence = 0;
    uint64_t segment = 0;
    uint64_t offset = 0;
  };

  void Recover();
  void OpenActive(uint64_t firstSequence, bool create);
  void Run();
  void WriteGroup(std::vector<Pending>& group);
  Cursor Locate(uint64_t after) const;
  // What counts against the cap: the segments' bytes less what is known to be taken (lock held).
  uint64_t UntakenDiskBytes() const;

  const JournalOptions options_;
  std::string id_;
  int lockFd_ = -1;
  int activeFd_ = -1;

  mutable std::mutex lock_;
  std::condition_variable appended_;
  std::condition_variable stopped_;  // ends the writer's gather pause; appends do not wake it
  std::condition_variable durable_;
  std::map<uint64_t, Segment> segments_;  // by first sequence
  std::vector<Pending> pending_;
  uint64_t pendingBytes_ = 0;
  uint64_t nextSequence_ = 1;
  uint64_t durableSequence_ = 0;
  uint64_t diskBytes_ = 0;
  // The bytes of segment `takenNewestFirst_` that the database took when it
  // took everything: while that segment is the newest (which is never
  // removed), they count no more against the cap.
  uint64_t takenNewestFirst_ = 0;
  uint64_t takenNewestBytes_ = 0;
  uint64_t takenSequence_ = 0;
  std::string lastRefusal_;
  bool stopping_ = false;
  bool wakeReaders_ = false;
  Cursor cursor_;
  std::string readBuffer_;  // the reader's (ReadAfter)
  std::thread writer_;
};

}  // namespace norvane

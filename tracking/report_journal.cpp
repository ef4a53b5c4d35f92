#include "tracking/report_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "platform/named_thread.h"
#include "platform/private_paths.h"
#include "platform/system_error_text.h"
#include "platform/write_all.h"
#include "platform/xdg_paths.h"

namespace norvane {
namespace {

constexpr const char* kSegmentSuffix = ".journal";
constexpr size_t kIdBytes = 16;
// A read of the drainer takes this much of a segment at once (more only for
// a record that is longer): a few thousand records, and no more, since the
// read buffer is copied and scanned whole.
constexpr uint64_t kReadChunkBytes = 256ull << 10;
// What a report takes in the journal beyond its texts (framing and numbers).
constexpr uint64_t kRecordOverheadBytes = 8 + 8 + 24 + 15 * 4;

std::runtime_error JournalError(const std::filesystem::path& folder, const std::string& what, int error) {
  return std::runtime_error("The report journal " + folder.string() + " " + what + " (" + SystemErrorText(error) +
                            "). Check that its folder is writable by this user and that the disk has room.");
}

std::string SegmentName(uint64_t firstSequence) {
  char name[32];
  std::snprintf(name, sizeof name, "%020llu", static_cast<unsigned long long>(firstSequence));
  return name + std::string(kSegmentSuffix);
}

uint64_t EstimatedBytes(const PositionReport& report) {
  return kRecordOverheadBytes + report.trackerName.size() + report.trackerPhone.size() + report.imei.size() +
         report.gpsStatus.size() + report.receiveDate.size() + report.receiveTime.size() + report.gpsDate.size() +
         report.gpsTime.size() + report.longitude.size() + report.latitude.size() + report.altitude.size() +
         report.speed.size() + report.direction.size() + report.satellites.size() + report.messageStatus.size();
}

// Reads into `buffer`, which only grows (so it is not cleared again on every
// read); returns the bytes read, fewer at the end of the file.
std::string_view ReadRange(const std::filesystem::path& path, uint64_t offset, uint64_t length, std::string& buffer) {
  if (buffer.size() < length) buffer.resize(length);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, buffer.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return std::string_view(buffer.data(), done);
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string ReadOrCreateId(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "id";
  std::ifstream in(path);
  std::string id;
  if (in >> id && !id.empty()) return id;
  unsigned char random[kIdBytes];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    throw JournalError(folder, "cannot be named", errno);
  static const char* kHex = "0123456789abcdef";
  for (const unsigned char byte : random) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0xF];
  }
  // Written whole or not at all: a journal with a half-written name would be
  // taken for a new one, and its records for reports never stored.
  const std::filesystem::path temporary = folder / "id.new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || !WriteAll(fd, id + "\n") || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw JournalError(folder, "cannot be named", error);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw JournalError(folder, "cannot be named", errno);
  SyncFolder(folder);
  return id;
}

}  // namespace

JournalOptions DefaultJournalOptions(uint32_t maxMegabytes) {
  JournalOptions options;
  options.folder = DataFolder() / "journal";
  options.maxBytes = static_cast<uint64_t>(maxMegabytes) << 20;
  return options;
}

ReportJournal::ReportJournal(JournalOptions options) : options_(std::move(options)) {
  if (!CreatePrivateFolders(options_.folder)) throw JournalError(options_.folder, "cannot be created", errno);
  const std::filesystem::path lockPath = options_.folder / "lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) throw JournalError(options_.folder, "cannot be opened", errno);
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    throw std::runtime_error("The report journal " + options_.folder.string() +
                             " is in use by another running Norvane program. Stop that program first.");
  }
  try {
    id_ = ReadOrCreateId(options_.folder);
    std::ifstream taken(options_.folder / "taken");
    taken >> takenSequence_;
    Recover();
  } catch (...) {
    if (activeFd_ >= 0) ::close(activeFd_);
    ::close(lockFd_);
    throw;
  }
  writer_ = NamedThread("nv-journal", [this] { Run(); });
}

ReportJournal::~ReportJournal() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    wakeReaders_ = true;
  }
  appended_.notify_all();
  stopped_.notify_all();
  durable_.notify_all();
  writer_.join();
  if (activeFd_ >= 0) ::close(activeFd_);
  ::close(lockFd_);
}

void ReportJournal::Recover() {
  std::vector<std::pair<uint64_t, std::filesystem::path>> found;
  for (const auto& entry : std::filesystem::directory_iterator(options_.folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != kSegmentSuffix) continue;
    try {
      found.emplace_back(std::stoull(name), entry.path());
    } catch (const std::exception&) {
    }
  }
  std::sort(found.begin(), found.end());
  uint64_t lastSequence = 0;
  for (const auto& [first, path] : found) {
    const uint64_t size = std::filesystem::file_size(path);
    std::string buffer;
    std::string_view rest = ReadRange(path, 0, size, buffer);
    uint64_t valid = 0;
    while (const auto decoded = DecodeJournalRecord(rest)) {
      lastSequence = std::max(lastSequence, decoded->record.sequence);
      valid += decoded->bytes;
      rest.remove_prefix(decoded->bytes);
    }
    // What follows the last whole record was being written when the process
    // ended: never acknowledged, so cut off.
    if (valid < size && ::truncate(path.c_str(), static_cast<off_t>(valid)) != 0)
      throw JournalError(options_.folder, "cannot be repaired", errno);
    segments_[first] = Segment{path, valid};
    diskBytes_ += valid;
  }
  nextSequence_ = std::max<uint64_t>(lastSequence + 1, segments_.empty() ? 1 : segments_.rbegin()->first);
  durableSequence_ = lastSequence;
  if (segments_.empty()) OpenActive(nextSequence_, true);
  else OpenActive(segments_.rbegin()->first, false);
}

void ReportJournal::OpenActive(uint64_t firstSequence, bool create) {
  const std::filesystem::path path = options_.folder / SegmentName(firstSequence);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) throw JournalError(options_.folder, "cannot be written", errno);
  if (create) SyncFolder(options_.folder);
  if (activeFd_ >= 0) ::close(activeFd_);
  activeFd_ = fd;
  std::lock_guard<std::mutex> hold(lock_);
  segments_.try_emplace(firstSequence, Segment{path, 0});
}

void ReportJournal::Append(PositionReport report, Completion done) {
  const uint64_t bytes = EstimatedBytes(report);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!stopping_ && UntakenDiskBytes() + pendingBytes_ + bytes <= options_.maxBytes) {
      pending_.push_back({nextSequence_++, std::move(report), std::move(done)});
      pendingBytes_ += bytes;
      appended_.notify_one();
      return;
    }
    if (!stopping_)
      lastRefusal_ = "the report journal is full (" + std::to_string(options_.maxBytes >> 20) +
                     " MiB): reports are not answered until the database takes the backlog";
  }
  done(false, report);
}

uint64_t ReportJournal::DurableSequence() const {
  std::lock_guard<std::mutex> hold(lock_);
  return durableSequence_;
}

uint64_t ReportJournal::DiskBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return diskBytes_;
}

std::string ReportJournal::LastRefusal() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lastRefusal_;
}

void ReportJournal::Run() {
  // Handed back and forth with pending_, emptied but not freed: a vector that
  // grew anew for every group moved each waiting report several times.
  std::vector<Pending> group;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    appended_.wait(hold, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, everything written
    group.swap(pending_);
    pendingBytes_ = 0;
    hold.unlock();
    WriteGroup(group);
    const bool small = group.size() < kGatherBelowReports;
    group.clear();
    hold.lock();
    if (small) stopped_.wait_for(hold, kGatherPause, [this] { return stopping_; });
  }
}

void ReportJournal::WriteGroup(std::vector<Pending>& group) {
  std::string bytes;
  for (const Pending& pending : group) AppendJournalRecord(pending.sequence, pending.report, bytes);
  uint64_t activeFirst = 0;
  uint64_t activeBytes = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    activeFirst = segments_.rbegin()->first;
    activeBytes = segments_.rbegin()->second.bytes;
  }
  bool kept = true;
  std::string refusal;
  try {
    // The newest segment is never trimmed: kept small against the cap, it
    // cannot hold the journal full once the database took everything.
    if (activeBytes >= std::min(options_.segmentBytes, std::max<uint64_t>(options_.maxBytes / 4, 1))) {
      OpenActive(group.front().sequence, true);
      activeFirst = group.front().sequence;
      activeBytes = 0;
    }
  } catch (const std::exception& error) {
    kept = false;
    refusal = error.what();
  }
  if (kept && (!WriteAll(activeFd_, bytes) || ::fdatasync(activeFd_) != 0)) {
    kept = false;
    refusal = "the report journal cannot be written (" + SystemErrorText(errno) + ")";
    // Cut what may have gone in: records after a torn one could never be read.
    if (::ftruncate(activeFd_, static_cast<off_t>(activeBytes)) != 0) refusal += "; its last segment may hold a torn record";
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (kept) {
      segments_[activeFirst].bytes += bytes.size();
      diskBytes_ += bytes.size();
      durableSequence_ = group.back().sequence;
    } else {
      lastRefusal_ = refusal;
    }
  }
  if (kept) durable_.notify_all();
  for (Pending& pending : group) pending.done(kept, pending.report);
}

ReportJournal::Cursor ReportJournal::Locate(uint64_t after) const {
  auto segment = segments_.upper_bound(after + 1);
  if (segment != segments_.begin()) --segment;
  return Cursor{after, segment->first, 0};
}

std::vector<JournalRecord> ReportJournal::ReadAfter(uint64_t after, size_t most, std::chrono::milliseconds wait) {
  std::vector<JournalRecord> records;
  std::map<uint64_t, Segment> segments;
  Cursor cursor;
  {
    std::unique_lock<std::mutex> hold(lock_);
    durable_.wait_for(hold, wait, [&] { return durableSequence_ > after || wakeReaders_; });
    if (durableSequence_ <= after || segments_.empty()) return records;
    records.reserve(std::min<uint64_t>(most, durableSequence_ - after));
    const bool cursorHolds = cursor_.sequence == after && segments_.count(cursor_.segment) != 0;
    cursor = cursorHolds ? cursor_ : Locate(after);
    segments = segments_;
  }
  for (auto segment = segments.find(cursor.segment); segment != segments.end() && records.size() < most;) {
    const uint64_t available = segment->second.bytes - std::min(cursor.offset, segment->second.bytes);
    if (available == 0) {
      if (std::next(segment) == segments.end()) break;
      ++segment;
      cursor.segment = segment->first;
      cursor.offset = 0;
      continue;
    }
    std::string_view bytes = ReadRange(segment->second.path, cursor.offset, std::min(available, kReadChunkBytes), readBuffer_);
    // A record longer than the chunk is read whole.
    if (const uint64_t whole = JournalRecordBytes(bytes); whole > bytes.size() && whole <= available)
      bytes = ReadRange(segment->second.path, cursor.offset, whole, readBuffer_);
    std::string_view rest(bytes);
    while (records.size() < most) {
      auto decoded = DecodeJournalRecord(rest);
      if (!decoded) break;
      rest.remove_prefix(decoded->bytes);
      cursor.offset += decoded->bytes;
      if (decoded->record.sequence <= after) continue;
      cursor.sequence = decoded->record.sequence;
      records.push_back(std::move(decoded->record));
    }
    // Damage inside a segment (never written that way by this program): the
    // rest of it cannot be read; go on with the next segment.
    if (rest.size() == bytes.size() && records.size() < most) cursor.offset = segment->second.bytes;
  }
  if (!records.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    cursor_ = cursor;
  }
  return records;
}

bool ReportJournal::WaitForRecords(uint64_t after, uint64_t count, std::chrono::milliseconds wait,
                                   std::chrono::milliseconds quiet) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock<std::mutex> hold(lock_);
  const auto enough = [&] { return durableSequence_ >= after + count; };
  while (!enough() && !wakeReaders_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const uint64_t seen = durableSequence_;
    const bool moved = durable_.wait_until(hold, std::min(deadline, now + quiet), [&] {
      return durableSequence_ != seen || wakeReaders_;
    });
    if (!moved && std::chrono::steady_clock::now() < deadline) break;  // quiet: nothing more is coming now
  }
  return enough();
}

uint64_t ReportJournal::TakenSequence() const {
  std::lock_guard<std::mutex> hold(lock_);
  return takenSequence_;
}

void ReportJournal::Trim(uint64_t sequence) {
  std::lock_guard<std::mutex> hold(lock_);
  if (sequence > takenSequence_) {
    // Not synced: after a power loss the database's own progress row still
    // says where it stands; this only keeps records from another database.
    takenSequence_ = sequence;
    const std::filesystem::path temporary = options_.folder / "taken.new";
    if (std::ofstream(temporary) << takenSequence_ << '\n') {
      std::error_code ignored;
      std::filesystem::rename(temporary, options_.folder / "taken", ignored);
    }
  }
  while (segments_.size() > 1) {
    const auto oldest = segments_.begin();
    const auto next = std::next(oldest);
    if (next->first > sequence + 1) break;
    std::error_code ignored;
    std::filesystem::remove(oldest->second.path, ignored);
    diskBytes_ -= oldest->second.bytes;
    segments_.erase(oldest);
  }
  // Taken bytes stay taken when more are appended behind them.
  if (sequence >= durableSequence_) {
    takenNewestFirst_ = segments_.rbegin()->first;
    takenNewestBytes_ = segments_.rbegin()->second.bytes;
  }
}

uint64_t ReportJournal::UntakenDiskBytes() const {
  // Once a newer segment began, the taken one is removed at the next trim
  // and its bytes leave diskBytes_ then.
  const auto& [first, newest] = *segments_.rbegin();
  return diskBytes_ - (first == takenNewestFirst_ ? std::min(takenNewestBytes_, newest.bytes) : 0);
}

void ReportJournal::WakeReaders() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    wakeReaders_ = true;
  }
  durable_.notify_all();
}

}  // namespace norvane

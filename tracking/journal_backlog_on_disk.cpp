#include "tracking/journal_backlog_on_disk.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "store/journal_progress.h"

namespace norvane {
namespace {

// The journal's file names (report_journal.h).
constexpr const char* kIdFile = "id";
constexpr const char* kTakenFile = "taken";
constexpr const char* kSegmentSuffix = ".journal";

std::optional<std::string> ReadWord(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word.empty()) return std::nullopt;
  return word;
}

// Segments by their first sequence, oldest first.
std::vector<std::pair<uint64_t, std::filesystem::path>> ListSegments(const std::filesystem::path& folder) {
  std::vector<std::pair<uint64_t, std::filesystem::path>> segments;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != kSegmentSuffix) continue;
    try {
      segments.emplace_back(std::stoull(entry.path().stem().string()), entry.path());
    } catch (const std::exception&) {
      // not a segment the journal wrote; it skips such a file too
    }
  }
  std::sort(segments.begin(), segments.end());
  return segments;
}

// Adds the records after `after` in one segment to `backlog`. A segment that
// is gone was trimmed: all of it was taken.
void CountSegment(const std::filesystem::path& segment, uint64_t after, JournalBacklog& backlog) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(segment, error);
  std::ifstream in(segment, std::ios::binary);
  if (error || !in) return;
  // What the writer appends after this size is left for the next look.
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::string_view rest(bytes);
  while (const auto decoded = DecodeJournalRecord(rest)) {
    rest.remove_prefix(decoded->bytes);
    if (decoded->record.sequence <= after) continue;
    if (backlog.reports == 0) backlog.oldestReceiveTime = decoded->record.report.receiveTimeLong;
    ++backlog.reports;
  }
}

JournalBacklog CountAfter(const std::filesystem::path& folder, uint64_t after) {
  JournalBacklog backlog;
  const auto segments = ListSegments(folder);
  for (size_t i = 0; i < segments.size(); ++i) {
    // A segment ends where the next begins: one wholly at or before `after` needs no reading.
    if (i + 1 < segments.size() && segments[i + 1].first <= after + 1) continue;
    CountSegment(segments[i].second, after, backlog);
  }
  return backlog;
}

}  // namespace

JournalBacklogOnDisk ReadJournalBacklog(const std::filesystem::path& folder, OdbcConnection& connection) {
  JournalBacklogOnDisk journal;
  journal.folder = folder;
  std::error_code error;
  const bool named = std::filesystem::exists(folder / kIdFile, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    journal.present = true;  // there may be one, behind a folder this user cannot read
    journal.problem = error.message();
    return journal;
  }
  if (!named) return journal;
  journal.present = true;
  const std::optional<std::string> id = ReadWord(folder / kIdFile);
  if (!id) {
    journal.problem = "its name (file id) cannot be read";
    return journal;
  }
  // Records up to the journal's own "taken" went to a database; the drainer never sends them to another one.
  uint64_t taken = 0;
  std::ifstream(folder / kTakenFile) >> taken;
  const uint64_t after = std::max(taken, ReadJournalProgress(connection, *id));
  try {
    journal.backlog = CountAfter(folder, after);
  } catch (const std::filesystem::filesystem_error& failure) {
    journal.problem = failure.code().message();
  }
  return journal;
}

std::string JournalBacklogOnDiskText(const JournalBacklogOnDisk& journal, int64_t now) {
  const std::string folder = journal.folder.string();
  if (!journal.present) return "Journal: none in " + folder + " (the GPRS service has not run on this computer)";
  if (!journal.problem.empty()) return "Journal: " + folder + " cannot be read (" + journal.problem + ")";
  if (journal.backlog.reports == 0) return "Journal: no report waits for the database";
  return "Journal: " + JournalBacklogText(journal.backlog.reports, journal.backlog.oldestReceiveTime, now);
}

}  // namespace norvane

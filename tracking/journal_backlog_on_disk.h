#pragma once
// The intake journal's backlog as another process sees it (norvane-cli, a
// desktop that does not run the GPRS service itself), from the journal's
// files and the database's progress row, without taking the journal's lock
// or writing anything.
//
// Reading while the service runs is safe by the journal's own rules: records
// are appended whole and each carries a length and a checksum, so a record
// still being written ends the read like the end of the segment; a segment
// goes only as a whole file, and a segment gone between listing and reading
// held only records the database took. The count is a snapshot: reports
// appended meanwhile may be missed.
//
// Thread contract: any thread, on a connection its caller holds.
#include <cstdint>
#include <filesystem>
#include <string>

#include "store/odbc_connection.h"
#include "tracking/journal_drainer.h"

namespace norvane {

struct JournalBacklogOnDisk {
  std::filesystem::path folder;
  bool present = false;  // false: no journal there (the GPRS service never ran on this computer)
  JournalBacklog backlog;
  std::string problem;   // why the journal could not be read; empty when it was
};

// The reports of the journal in `folder` that the database behind
// `connection` has not taken. Throws CGOdbcEx when the database cannot be read.
JournalBacklogOnDisk ReadJournalBacklog(const std::filesystem::path& folder, OdbcConnection& connection);

// "Journal: 12 reports wait for the database, the oldest for 35 s", or what
// else is known (`now` in seconds since 1970 UTC).
std::string JournalBacklogOnDiskText(const JournalBacklogOnDisk& journal, int64_t now);

}  // namespace norvane

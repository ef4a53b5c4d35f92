#pragma once
// Table intake_journal: how far the database has taken each intake journal's
// records. Written in the same transaction as the reports it counts, so that
// a crash between storing a batch and trimming the journal stores no report
// twice: the next start skips every record up to the stored sequence.
//
// Thread contract: on a connection its caller holds.
#include <cstdint>
#include <string>

#include "store/odbc_connection.h"

namespace norvane {

// A journal's progress to write with the reports it counts.
struct JournalMark {
  std::string journalId;
  uint64_t lastSequence = 0;
};

// Parameters: journal id, last sequence.
inline constexpr const char* kWriteJournalProgressSql =
    "insert into intake_journal (journal_id, last_sequence) values (?, ?) "
    "on conflict (journal_id) do update set last_sequence = excluded.last_sequence";

// 0 when the journal has no row yet.
uint64_t ReadJournalProgress(OdbcConnection& connection, const std::string& journalId);
void WriteJournalProgress(OdbcConnection& connection, const JournalMark& mark);

}  // namespace norvane

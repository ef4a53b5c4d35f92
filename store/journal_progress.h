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

// 0 when the journal has no row yet.
uint64_t ReadJournalProgress(OdbcConnection& connection, const std::string& journalId);
void WriteJournalProgress(OdbcConnection& connection, const std::string& journalId, uint64_t lastSequence);

}  // namespace norvane

/*
 * Reads and upserts the last stored sequence of one journal; the write goes through the
 * connection's prepared statement and begins no transaction, so it commits together with whatever
 * the caller has open.
 */
#include "store/journal_progress.h"

#include <memory>

#include "store/odbc_statement.h"

namespace norvane {

uint64_t ReadJournalProgress(OdbcConnection& connection, const std::string& journalId) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute("select last_sequence from intake_journal where journal_id = ?", {journalId});
  // A result that cannot be bound also counts as no progress.
  if (!statement->Bind() || !statement->FetchFirst()) return 0;
  return std::stoull(statement->GetValue(0));
}

void WriteJournalProgress(OdbcConnection& connection, const JournalMark& mark) {
  connection.PreparedStatement(kWriteJournalProgressSql)
      .ExecutePrepared({mark.journalId, static_cast<int64_t>(mark.lastSequence)});
}

}  // namespace norvane

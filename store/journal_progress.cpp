#include "store/journal_progress.h"

#include <memory>

#include "store/odbc_statement.h"

namespace norvane {

uint64_t ReadJournalProgress(OdbcConnection& connection, const std::string& journalId) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute("select last_sequence from intake_journal where journal_id = ?", {journalId});
  if (!statement->Bind() || !statement->FetchFirst()) return 0;
  return std::stoull(statement->GetValue(0));
}

void WriteJournalProgress(OdbcConnection& connection, const std::string& journalId, uint64_t lastSequence) {
  connection.PreparedStatement(
                "insert into intake_journal (journal_id, last_sequence) values (?, ?) "
                "on conflict (journal_id) do update set last_sequence = excluded.last_sequence")
      .ExecutePrepared({journalId, static_cast<int64_t>(lastSequence)});
}

}  // namespace norvane

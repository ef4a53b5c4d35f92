#pragma once
// Where the link learns what became of a message the injector queued: the
// gateway's own records, read from the backend its configuration names.
//   files backend: the outbox, sent and error folders (files_outcome.h);
//   SQL backends: the outbox and sentitems tables (sql_outcome.h).
// Messages of a backend that keeps no record ("null"), or of a database the
// link has no ODBC way into (smsd_odbc_target.h), are queued but not followed.
//
// A source is asked by the ID the injector printed ("Written message with ID
// ..."): a file path for the files backend, the outbox row's ID for SQL.
//
// Thread contract: one thread at a time (the link's).
#include <memory>
#include <string>

#include "skype/smsd_config.h"

namespace norvane {

enum class SmsOutcome {
  kQueued,      // still waiting in the gateway's outbox
  kSent,        // the gateway recorded it as sent
  kFailed,      // the gateway recorded it as failed
  kDone,        // it left the outbox, but the gateway keeps nothing that tells sent from failed
  kUnreadable,  // the gateway's records cannot be read now (see the source's LastError)
};

class SmsOutcomeSource {
 public:
  virtual ~SmsOutcomeSource() = default;
  virtual SmsOutcome OutcomeOf(const std::string& writtenId) = 0;
  // Why the last lookup gave kUnreadable, for the operator.
  virtual std::string LastError() const = 0;
};

// The source for the configured backend; null when the backend keeps no records.
std::unique_ptr<SmsOutcomeSource> OpenSmsOutcomeSource(const SmsdConfig& config);

}  // namespace norvane

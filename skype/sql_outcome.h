#pragma once
// Outcomes from an SQL backend's tables (the gateway's SMSD schema): the
// injector inserts the message into `outbox` under an ID; the daemon, once it
// has tried every segment, writes one `sentitems` row per segment under the same ID
// and only then deletes the outbox row. So a message is still queued while
// its outbox row exists, and once that row is gone its sentitems rows are
// complete: failed when any segment has the Status SendingError, DeliveryFailed
// or Error; sent when there are rows and none failed (SendingOK,
// SendingOKNoReport, DeliveryOK, DeliveryPending, DeliveryUnknown); kDone
// when someone removed it without a record. A delivery report that turns a
// sent segment into DeliveryFailed later is not followed: the outcome is told once.
//
// The database is reached over ODBC (smsd_odbc_target.h), connected on the
// first lookup and again after a failed one; the ID is a bound parameter.
//
// Thread contract: see sms_outcome.h.
#include <memory>

#include "skype/sms_outcome.h"
#include "skype/smsd_odbc_target.h"

namespace norvane {

class OdbcConnection;

class SqlOutcomeSource : public SmsOutcomeSource {
 public:
  SqlOutcomeSource(SmsdOdbcTarget target, std::string outboxTable, std::string sentItemsTable);
  ~SqlOutcomeSource() override;
  SmsOutcome OutcomeOf(const std::string& writtenId) override;
  std::string LastError() const override { return lastError_; }

 private:
  SmsOutcome Lookup(int64_t id);
  void Connect();

  SmsdOdbcTarget target_;
  std::string outboxTable_;
  std::string sentItemsTable_;
  std::unique_ptr<OdbcConnection> connection_;
  std::string lastError_;
};

// True for a table name the link may put into its statements: letters, digits
// and "_" only, as the gateway's default names are (a name is no parameter).
bool IsPlainTableName(const std::string& name);

}  // namespace norvane

/*
 * Turns the ID a message was queued under into its outcome, over one ODBC connection kept between
 * calls. OutcomeOf checks the ID and both table names before it touches the database, connects
 * when no connection is held and leaves the decision to Lookup. A CGOdbcEx from either step ends
 * as kUnreadable. A later success does not clear lastError_, so its text counts only right after
 * kUnreadable.
 */
#include "skype/sql_outcome.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "store/cg_odbc_ex.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"

namespace norvane {
namespace {

constexpr uint32_t kOutcomeQueryTimeoutMs = 5000;

// The match is exact and case-sensitive; any other text, even an empty one, counts as not failed.
bool IsFailedStatus(const std::string& status) {
  return status == "SendingError" || status == "DeliveryFailed" || status == "Error";
}

// The rows of the first column of `sql` run with `id`.
std::vector<std::string> Column(OdbcConnection& connection, const std::string& sql, int64_t id) {
  const std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  // Polled on the window's thread: a database locked by the daemon must not hold it for long.
  statement->SetQueryTimeoutMs(kOutcomeQueryTimeoutMs);
  statement->Execute(sql, {id});
  return statement->FirstColumnValues();
}

}  // namespace

// "outbox_2" passes; "2outbox", "smsd.outbox" and an empty name do not. The casts matter because
// the ctype functions are undefined for negative char values.
bool IsPlainTableName(const std::string& name) {
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

SqlOutcomeSource::SqlOutcomeSource(SmsdOdbcTarget target, std::string outboxTable, std::string sentItemsTable)
    : target_(std::move(target)), outboxTable_(std::move(outboxTable)), sentItemsTable_(std::move(sentItemsTable)) {}

// Defined here, where OdbcConnection is complete, because unique_ptr needs the full type to delete
// it.
SqlOutcomeSource::~SqlOutcomeSource() = default;

SmsOutcome SqlOutcomeSource::OutcomeOf(const std::string& writtenId) {
  int64_t id = 0;
  const auto [end, error] = std::from_chars(writtenId.data(), writtenId.data() + writtenId.size(), id);
  // The whole text must be one number that fits: "42" passes, while "", "42x", " 42" and a value
  // beyond int64_t are refused.
  if (error != std::errc() || end != writtenId.data() + writtenId.size()) {
    lastError_ = "the SMS gateway gave no message ID (\"" + writtenId + "\")";
    return SmsOutcome::kUnreadable;
  }
  if (!IsPlainTableName(outboxTable_) || !IsPlainTableName(sentItemsTable_)) {
    lastError_ = "the SMS gateway's table names are not plain names";
    return SmsOutcome::kUnreadable;
  }
  try {
    if (!connection_) Connect();
    return Lookup(id);
  } catch (const CGOdbcEx& failure) {
    connection_.reset();  // a fresh connection next time: the database may be back
    lastError_ = failure.message();
    std::replace(lastError_.begin(), lastError_.end(), '\n', ' ');
    return SmsOutcome::kUnreadable;
  }
}

void SqlOutcomeSource::Connect() {
  auto connection = std::make_unique<OdbcConnection>();
  if (target_.connectionString.empty()) {
    connection->Connect(target_.dataSource, target_.user, target_.password);
  } else {
    connection->ConnectWithString(target_.connectionString);
  }
  // Stored only once connected, so a throw above leaves connection_ null and the next call
  // connects again.
  connection_ = std::move(connection);
}

SmsOutcome SqlOutcomeSource::Lookup(int64_t id) {
  // The outbox first: once its row is gone, every sentitems row is already written.
  if (!Column(*connection_, "SELECT ID FROM " + outboxTable_ + " WHERE ID = ?", id).empty()) return SmsOutcome::kQueued;
  const std::vector<std::string> statuses =
      Column(*connection_, "SELECT Status FROM " + sentItemsTable_ + " WHERE ID = ?", id);
  // One failed segment decides for the whole message: "SendingOK" with "SendingError" gives
  // kFailed.
  if (std::any_of(statuses.begin(), statuses.end(), IsFailedStatus)) return SmsOutcome::kFailed;
  return statuses.empty() ? SmsOutcome::kDone : SmsOutcome::kSent;
}

}  // namespace norvane

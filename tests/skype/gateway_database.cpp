/*
 * Builds an SQLite outbox from the gateway's schema script and plays both ends of it, queueing
 * messages and recording their outcome. The constructor runs the script through the sqlite3
 * program and only then opens the ODBC connection that the other database methods share. A message
 * enters through Queue(), shows in Outbox(), and moves to the sent items in Deliver(), where
 * SentStatuses() finds it by the same id.
 */
#include "tests/skype/gateway_database.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "skype/child_process.h"
#include "store/odbc_statement.h"

namespace norvane::test {

GatewayDatabase::GatewayDatabase(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream schema(kSmsdSqliteSchema);
  if (!schema) throw std::runtime_error(std::string("the gammu-smsd package's schema is missing: ") + kSmsdSqliteSchema);
  std::ostringstream text;
  text << schema.rdbuf();
  // The script goes in on standard input, so its size is not bound by the limits on a command
  // line.
  const ChildProcessResult made = RunChildProcess({FindExecutable("sqlite3"), file_.string()}, 30000, text.str());
  if (made.exitCode != 0) throw std::runtime_error("sqlite3 could not create the schema: " + made.output);
  connection_.ConnectWithString("DRIVER={SQLite3};Database=" + file_.string() + ";");
}

// The path is split in two: for /tmp/t/sms.db the lines give dbdir = /tmp/t/ and database =
// sms.db.
std::string GatewayDatabase::SmsdLines() const {
  return "service = sql\ndriver = sqlite3\nsql = sqlite\ndbdir = " + file_.parent_path().string() +
         "/\ndatabase = " + file_.filename().string() + "\n";
}

std::vector<OutboxRow> GatewayDatabase::Outbox() {
  const auto statement = connection_.CreateStatement();
  statement->Execute("SELECT ID, DestinationNumber, TextDecoded FROM outbox ORDER BY ID");
  std::vector<OutboxRow> rows;
  if (!statement->Bind()) return rows;
  for (bool row = statement->FetchFirst(); row; row = statement->FetchNext()) {
    rows.push_back({std::stoll(statement->GetValue(0)), statement->GetValue(1), statement->GetValue(2)});
  }
  return rows;
}

std::vector<std::string> GatewayDatabase::SentStatuses(int64_t id) {
  return Column("SELECT Status FROM sentitems WHERE ID = ? ORDER BY SequencePosition", id);
}

std::vector<std::string> GatewayDatabase::Column(const std::string& sql, int64_t id) {
  const auto statement = connection_.CreateStatement();
  statement->Execute(sql, {id});
  return statement->FirstColumnValues();
}

// Finds the new id by reading the outbox back in ID order and taking the last row. This relies on
// the new row having the highest ID and on nobody else queueing in between.
int64_t GatewayDatabase::Queue(const std::string& number, const std::string& text) {
  connection_.CreateStatement()->Execute(
      "INSERT INTO outbox (DestinationNumber, TextDecoded, CreatorID) VALUES (?, ?, 'Norvane test')", {number, text});
  return Outbox().back().id;
}

// Each sent row copies its number and creator from the outbox row, so the delete has to come last.
// Positions count from 1: two statuses give rows 1 and 2. An empty list just removes the message,
// and an unknown id changes nothing, as both statements then match no row.
void GatewayDatabase::Deliver(int64_t id, const std::vector<std::string>& segmentStatuses) {
  int32_t segment = 1;
  for (const std::string& status : segmentStatuses) {
    connection_.CreateStatement()->Execute(
        "INSERT INTO sentitems (ID, SequencePosition, Status, DestinationNumber, Text, UDH, SenderID, CreatorID) "
        "SELECT ID, ?, ?, DestinationNumber, '', '', '', CreatorID FROM outbox WHERE ID = ?",
        {segment++, status, id});
  }
  connection_.CreateStatement()->Execute("DELETE FROM outbox WHERE ID = ?", {id});
}

}  // namespace norvane::test

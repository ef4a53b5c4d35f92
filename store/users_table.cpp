/*
 * Reads, adds and deletes tracker rows over ODBC, passing values as bound parameters instead of
 * splicing them into the SQL text. Each operation creates its own statement on the caller's
 * connection, executes it and drops it on return, so nothing is kept between calls. Both selects
 * hand their executed statement to one shared reader, which builds records by column name. IMEI
 * lookups and deletes trim the argument here and the stored value in SQL, while an insert stores
 * the IMEI exactly as given.
 */
#include "store/users_table.h"

#include <memory>

#include "platform/number_text.h"
#include "store/odbc_statement.h"

namespace norvane {
namespace {

// Numbers are stored as text, as the table always held them.
constexpr const char* kInsertUser =
    "insert into users (name,prefix,phone,imei,icon,enabledefult,defaultnumber,trackertype) "
    "values (?,?,?,?,?,?,?,?)";
// The star is harmless to column order because ReadUsers asks for each value by name.
constexpr const char* kSelectAllUsers = "select * from users";
// trim() on the stored side too: a row stored with a stray blank must still match.
constexpr const char* kSelectUsersByImei = "select * from users where trim(imei) = ?";
constexpr const char* kDeleteUserByImei = "delete from users where trim(imei) = ?";

// `statement` must have been executed already. A failed Bind() gives an empty list, which a caller
// can't tell from a table without matching rows.
std::vector<TrackerRecord> ReadUsers(OdbcStatement& statement) {
  std::vector<TrackerRecord> users;
  if (!statement.Bind()) return users;
  for (bool more = statement.FetchFirst(); more; more = statement.FetchNext()) {
    TrackerRecord tracker;
    tracker.name = statement.GetValue("name");
    tracker.phone = statement.GetValue("phone");
    tracker.imei = statement.GetValue("imei");
    tracker.prefix = statement.GetValue("prefix");
    tracker.enableDefault = ParseLeadingInt(statement.GetValue("enabledefult"));
    tracker.defaultNumber = statement.GetValue("defaultnumber");
    tracker.trackerType = ParseLeadingInt(statement.GetValue("trackertype"));
    tracker.icon = ParseLeadingInt(statement.GetValue("icon"));
    users.push_back(std::move(tracker));
  }
  return users;
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(kBlanks);
  // For empty or all-blank text `first` is npos, and substr() would throw out_of_range on it.
  if (first == std::string::npos) return {};
  // For " 35 " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<TrackerRecord> SelectAllUsers(OdbcConnection& connection) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(kSelectAllUsers);
  return ReadUsers(*statement);
}

std::vector<TrackerRecord> SelectUsersByImei(OdbcConnection& connection, const std::string& imei) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(kSelectUsersByImei, {TrimBlanks(imei)});
  return ReadUsers(*statement);
}

void InsertUser(OdbcConnection& connection, const TrackerRecord& tracker) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  // The values must stay in the column order of kInsertUser, which puts prefix before phone and
  // icon before enabledefult.
  statement->Execute(kInsertUser, {tracker.name, tracker.prefix, tracker.phone, tracker.imei,
                                   std::to_string(tracker.icon), std::to_string(tracker.enableDefault),
                                   tracker.defaultNumber, std::to_string(tracker.trackerType)});
}

long long DeleteUserByImei(OdbcConnection& connection, const std::string& imei) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(kDeleteUserByImei, {TrimBlanks(imei)});
  return statement->AffectedRows();
}

}  // namespace norvane

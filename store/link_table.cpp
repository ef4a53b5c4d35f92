#include "store/link_table.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "store/node_table.h"
#include "store/odbc_statement.h"
#include "store/pg_array_text.h"

namespace norvane {

LinkTable::LinkTable(ConnectionPool& pool) : pool_(pool) {}

namespace {

constexpr std::string_view kTakeOverUnlessNewer =
    " on conflict (imei) do update set node = excluded.node, connected_since = excluded.connected_since, "
    "last_report = excluded.last_report where links.last_report <= excluded.last_report";

// One row per tracker, the one with the newest report (PostgreSQL refuses a
// statement that would change a row twice), in tracker order.
std::vector<const LinkRow*> NewestPerTracker(const std::vector<LinkRow>& rows) {
  std::vector<const LinkRow*> newest;
  newest.reserve(rows.size());
  for (const LinkRow& row : rows) newest.push_back(&row);
  std::sort(newest.begin(), newest.end(), [](const LinkRow* a, const LinkRow* b) {
    return a->imei != b->imei ? a->imei < b->imei : a->lastReport > b->lastReport;
  });
  newest.erase(std::unique(newest.begin(), newest.end(),
                           [](const LinkRow* a, const LinkRow* b) { return a->imei == b->imei; }),
               newest.end());
  return newest;
}

}  // namespace

// On PostgreSQL each statement is a round trip, and the driver (as it is set
// by default) wraps each in a savepoint of its own: a node holding 10,000
// trackers took 16 s to write their links one row at a time, longer than the
// period it writes them in. So the rows go as column arrays in one statement
// there; SQLite is in the process and steps a prepared statement per row as fast.
void LinkTable::Write(const std::vector<LinkRow>& rows) {
  if (rows.empty()) return;
  const std::vector<const LinkRow*> newest = NewestPerTracker(rows);
  PooledConnection connection = pool_.Acquire();
  if (connection->IsPostgreSql()) {
    PgArrayText imeis, nodes, since, last;
    for (const LinkRow* row : newest) {
      imeis.AddText(row->imei);
      nodes.AddText(row->node);
      since.AddNumber(row->connectedSince);
      last.AddNumber(row->lastReport);
    }
    constexpr std::string_view kTypes[] = {"text", "text", "bigint", "bigint"};
    connection
        ->PreparedStatement("insert into links (imei, node, connected_since, last_report) " + PgUnnestSelect(kTypes) +
                            std::string(kTakeOverUnlessNewer))
        .ExecutePrepared({imeis.Take(), nodes.Take(), since.Take(), last.Take()});
    return;
  }
  OdbcStatement& upsert = connection->PreparedStatement(
      "insert into links (imei, node, connected_since, last_report) values (?, ?, ?, ?)" +
      std::string(kTakeOverUnlessNewer));
  connection->BeginTransaction();
  for (const LinkRow* row : newest) upsert.ExecutePrepared({row->imei, row->node, row->connectedSince, row->lastReport});
  connection->Commit();
}

void LinkTable::Remove(const std::string& node, const std::vector<std::string>& imeis) {
  if (imeis.empty()) return;
  PooledConnection connection = pool_.Acquire();
  if (connection->IsPostgreSql()) {
    PgArrayText closed;
    for (const std::string& imei : imeis) closed.AddText(imei);
    connection->PreparedStatement("delete from links where node = ? and imei = any(?::text[])")
        .ExecutePrepared({node, closed.Take()});
    return;
  }
  OdbcStatement& remove = connection->PreparedStatement("delete from links where node = ? and imei = ?");
  connection->BeginTransaction();
  for (const std::string& imei : imeis) remove.ExecutePrepared({node, imei});
  connection->Commit();
}

// At now = 1000 the cutoff is 990: a heartbeat of 990 keeps its links, 989 loses them, and so does
// a node without a row.
size_t LinkTable::RemoveOfDeadNodes(int64_t now) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> remove = connection->CreateStatement();
  remove->Execute("delete from links where node not in (select name from nodes where heartbeat >= ?)",
                  {now - kNodeStaleSeconds});
  // ODBC drivers may report -1 for an unknown count, which the cast would turn into a huge number.
  const long long removed = remove->AffectedRows();
  return removed > 0 ? static_cast<size_t>(removed) : 0;
}

std::vector<LinkRow> LinkTable::Live(int64_t now) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(
      "select l.imei, l.node, l.connected_since, l.last_report from links l join nodes n on n.name = l.node "
      "where n.heartbeat >= ? order by l.imei",
      {now - kNodeStaleSeconds});
  std::vector<LinkRow> links;
  if (!statement->Bind()) return links;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    links.push_back({statement->GetValue(0), statement->GetValue(1), std::stoll(statement->GetValue(2)),
                     std::stoll(statement->GetValue(3))});
  }
  return links;
}

}  // namespace norvane

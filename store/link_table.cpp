/*
 * Upserts, deletes and lists rows of links, each call on a connection taken from the pool. Write
 * and Remove run one prepared statement per row inside a transaction. RemoveOfDeadNodes and Live
 * judge a link by its node's heartbeat in nodes, not by the age of its own last report.
 */
#include "store/link_table.h"

#include <memory>

#include "store/node_table.h"
#include "store/odbc_statement.h"

namespace norvane {

LinkTable::LinkTable(ConnectionPool& pool) : pool_(pool) {}

void LinkTable::Write(const std::vector<LinkRow>& rows) {
  if (rows.empty()) return;
  PooledConnection connection = pool_.Acquire();
  // Equal times pass the condition, so a node may write the same row again. With 500 stored, a row
  // with 499 changes nothing and raises no error.
  OdbcStatement& upsert = connection->PreparedStatement(
      "insert into links (imei, node, connected_since, last_report) values (?, ?, ?, ?) "
      "on conflict (imei) do update set node = excluded.node, connected_since = excluded.connected_since, "
      "last_report = excluded.last_report where links.last_report <= excluded.last_report");
  connection->BeginTransaction();
  for (const LinkRow& row : rows) upsert.ExecutePrepared({row.imei, row.node, row.connectedSince, row.lastReport});
  connection->Commit();
}

void LinkTable::Remove(const std::string& node, const std::vector<std::string>& imeis) {
  if (imeis.empty()) return;
  PooledConnection connection = pool_.Acquire();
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

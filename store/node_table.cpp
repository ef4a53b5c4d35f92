/*
 * Keeps the nodes table, in which a process owns a name through its host, pid and a fresh
 * heartbeat. Claim takes the name, Beat renews it and Release gives it up; Beat and Release match
 * host and pid, so a process that lost its name cannot touch the new holder's node row. Find and
 * Live read through Select. Claim and Live use the same staleness limit, so a name that can be
 * taken for silence is never listed as live.
 */
#include "store/node_table.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include "store/odbc_statement.h"

namespace norvane {
namespace {

// Select reads these by position into NodeRow's fields, so the order here, there and in the struct
// must stay the same.
constexpr const char* kColumns = "name, role, host, pid, started, heartbeat";

std::vector<NodeRow> Select(ConnectionPool& pool, const std::string& sql, const SqlParams& params) {
  PooledConnection connection = pool.Acquire();
  std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
  statement->Execute(sql, params);
  std::vector<NodeRow> nodes;
  if (!statement->Bind()) return nodes;
  for (bool more = statement->FetchFirst(); more; more = statement->FetchNext()) {
    nodes.push_back({statement->GetValue(0), statement->GetValue(1), statement->GetValue(2),
                     std::stoll(statement->GetValue(3)), std::stoll(statement->GetValue(4)),
                     std::stoll(statement->GetValue(5))});
  }
  return nodes;
}

// Signal 0 only tests for existence. EPERM means the process exists under another user, so only
// ESRCH counts as gone. Zero and negative pids would address process groups. A reused pid looks
// alive, and the claim then waits for the heartbeat to go stale.
bool ProcessIsGone(int64_t pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

void EnsureNodeTables(OdbcConnection& connection) {
  // Existing tables are left as they are, so a changed length reaches only newly created ones.
  const std::string name = "varchar(" + std::to_string(kMaxNodeNameLength) + ")";
  connection.CreateStatement()->Execute("create table if not exists nodes (name " + name +
                                        " primary key, role varchar(16) not null, host varchar(255) not null, "
                                        "pid bigint not null, started bigint not null, heartbeat bigint not null)");
  connection.CreateStatement()->Execute("create table if not exists links (imei varchar(50) primary key, node " + name +
                                        " not null, connected_since bigint not null, last_report bigint not null)");
}

std::string ThisHostName() {
  // The zeroed buffer and the withheld last byte keep the name terminated even when it is cut
  // short.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

NodeTable::NodeTable(ConnectionPool& pool) : pool_(pool) {}

bool NodeTable::Claim(const NodeRow& node) {
  // A holder on this host whose process is gone may be replaced at once;
  // anywhere else only its silence tells that it died.
  std::string goneHost;
  // Stays -1 unless the holder is proved gone, so the upsert's host and pid test then matches no
  // running process's row.
  int64_t gonePid = -1;
  if (std::optional<NodeRow> holder = Find(node.name);
      holder && holder->host == ThisHostName() && ProcessIsGone(holder->pid)) {
    goneHost = holder->host;
    gonePid = holder->pid;
  }
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> claim = connection->CreateStatement();
  // The host and pid are tested again here because another process may have replaced the dead
  // holder since Find; its row then has another pid and a fresh heartbeat, and the claim fails.
  // For a claim at 1000, a stored heartbeat of 989 is stale and 990 is not.
  claim->Execute(
      "insert into nodes (name, role, host, pid, started, heartbeat) values (?, ?, ?, ?, ?, ?) "
      "on conflict (name) do update set role = excluded.role, host = excluded.host, pid = excluded.pid, "
      "started = excluded.started, heartbeat = excluded.heartbeat "
      "where nodes.heartbeat < ? or (nodes.host = ? and nodes.pid = ?)",
      {node.name, node.role, node.host, node.pid, node.started, node.heartbeat, node.heartbeat - kNodeStaleSeconds,
       goneHost, gonePid});
  if (claim->AffectedRows() != 1) return false;
  // Links are trusted by node name, so old ones would look live again under the new holder's
  // heartbeat.
  connection->CreateStatement()->Execute("delete from links where node = ?", {node.name});
  return true;
}

std::optional<NodeRow> NodeTable::Find(const std::string& name) {
  std::vector<NodeRow> found = Select(pool_, std::string("select ") + kColumns + " from nodes where name = ?", {name});
  if (found.empty()) return std::nullopt;
  return found.front();
}

bool NodeTable::Beat(const std::string& name, int64_t pid, int64_t now) {
  PooledConnection connection = pool_.Acquire();
  std::unique_ptr<OdbcStatement> beat = connection->CreateStatement();
  // Matches only if the claim stored ThisHostName() as its host. A late beat still succeeds while
  // nobody has taken the name.
  beat->Execute("update nodes set heartbeat = ? where name = ? and host = ? and pid = ?",
                {now, name, ThisHostName(), pid});
  return beat->AffectedRows() == 1;
}

void NodeTable::Release(const std::string& name, int64_t pid) {
  PooledConnection connection = pool_.Acquire();
  connection->BeginTransaction();
  connection->CreateStatement()->Execute("delete from links where node = ?", {name});
  connection->CreateStatement()->Execute("delete from nodes where name = ? and host = ? and pid = ?",
                                         {name, ThisHostName(), pid});
  connection->Commit();
}

std::vector<NodeRow> NodeTable::Live(int64_t now) {
  return Select(pool_, std::string("select ") + kColumns + " from nodes where heartbeat >= ? order by name",
                {now - kNodeStaleSeconds});
}

}  // namespace norvane

#pragma once
// The processes that share one database (table nodes): every norvane-server
// is a node under a name of its own, and a desktop that follows the servers
// (a console) is one too. Each claims its row at start and beats a heartbeat
// into it; one whose heartbeat is older than kNodeStaleSeconds is taken for
// dead: its name is free again and the links it held (store/link_table.h) are
// no longer trusted.
//
// A claim is one conditional upsert, so two processes that claim one name at
// the same instant cannot both win, on SQLite or on PostgreSQL.
//
// Thread contract: any thread; each call takes its own pooled connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/connection_pool.h"
#include "store/odbc_connection.h"

namespace norvane {

inline constexpr int64_t kNodeHeartbeatSeconds = 1;
inline constexpr int64_t kNodeStaleSeconds = 10;
// The width of the name column.
inline constexpr size_t kMaxNodeNameLength = 64;

inline constexpr const char* kServerRole = "server";
inline constexpr const char* kConsoleRole = "console";

struct NodeRow {
  std::string name;
  std::string role;  // kServerRole or kConsoleRole
  std::string host;
  int64_t pid = 0;
  int64_t started = 0;    // seconds since the epoch
  int64_t heartbeat = 0;  // seconds since the epoch
};

// Creates tables nodes and links where they are missing.
void EnsureNodeTables(OdbcConnection& connection);

// The host name that a node row records, and the default name of a server node.
std::string ThisHostName();

class NodeTable {
 public:
  explicit NodeTable(ConnectionPool& pool);

  // Claims `node.name` for this process: true when the name was free, its
  // holder's heartbeat is stale, or its holder was a process on this host
  // that is gone (a restart after a crash need not wait). A claim forgets the
  // links that an earlier holder of the name left behind.
  bool Claim(const NodeRow& node);
  // The live holder of `name` that kept a claim from succeeding, if any.
  std::optional<NodeRow> Find(const std::string& name);
  // False when the row is no longer this process's (another took the name over).
  bool Beat(const std::string& name, int64_t pid, int64_t now);
  // A clean stop: the row and the node's links go.
  void Release(const std::string& name, int64_t pid);
  // Nodes whose heartbeat is fresh at `now`, by name.
  std::vector<NodeRow> Live(int64_t now);

 private:
  ConnectionPool& pool_;
};

}  // namespace norvane

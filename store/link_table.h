#pragma once
// Which node holds each tracker's connection (table links), kept by the
// server nodes and read by consoles and the command line. A row is trusted
// only while its node is alive (store/node_table.h): the link of a node that
// was killed is shown as gone once its heartbeat is stale, and the node that
// gets the tracker next takes the row over.
//
// Thread contract: any thread; each call takes its own pooled connection.
#include <cstdint>
#include <string>
#include <vector>

#include "store/connection_pool.h"

namespace norvane {

struct LinkRow {
  std::string imei;
  std::string node;
  int64_t connectedSince = 0;  // seconds since the epoch
  int64_t lastReport = 0;      // receive time of the newest report on the link
};

class LinkTable {
 public:
  explicit LinkTable(ConnectionPool& pool);

  // Writes the rows in one transaction. A row replaces the tracker's row of
  // any node, unless that one has a newer report: the newest link wins, so a
  // late write of a node the tracker has left cannot take it back.
  void Write(const std::vector<LinkRow>& rows);
  // Deletes the links of `node` to the trackers in `imeis` (their
  // connections closed); the rows another node took over stay.
  void Remove(const std::string& node, const std::vector<std::string>& imeis);
  // Deletes the links of nodes whose heartbeat is stale at `now`.
  size_t RemoveOfDeadNodes(int64_t now);
  // The links of live nodes, by tracker.
  std::vector<LinkRow> Live(int64_t now);

 private:
  ConnectionPool& pool_;
};

}  // namespace norvane

// norvane-cli nodes: the server nodes and consoles that share this database,
// and how many trackers each node holds, for an operator who runs several.
#include <algorithm>
#include <ctime>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/store_cli_support.h"
#include "store/database_status.h"
#include "store/link_table.h"
#include "store/node_table.h"

namespace norvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: norvane-cli nodes [--csv]\n"
    "  the norvane-server nodes and desktop consoles that use this database and\n"
    "  beat their heartbeat within the last 10 s, with the trackers each node holds\n";

int RunNodes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    out << kUsage;
    return 0;
  }
  return RunReportingErrors("nodes", err, [&] {
    const ParsedOptions options = ParseOptions(args, {}, {"--csv"});
    if (!options.positional.empty()) throw std::invalid_argument("nodes takes no arguments (see norvane-cli nodes --help)");
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    const int64_t now = std::time(nullptr);
    std::map<std::string, size_t> held;
    for (const LinkRow& link : LinkTable(*pool).Live(now)) ++held[link.node];
    const std::vector<NodeRow> nodes = NodeTable(*pool).Live(now);
    if (nodes.empty() && !options.flags.count("--csv")) {
      out << "No Norvane node uses this database: no norvane-server or console beat its heartbeat in the last "
          << kNodeStaleSeconds << " s.\n";
      return 0;
    }
    std::vector<std::vector<std::string>> rows;
    for (const NodeRow& node : nodes) {
      rows.push_back({node.name, node.role, node.host, std::to_string(node.pid), LocalTimeText(node.started),
                      std::to_string(std::max<int64_t>(0, now - node.heartbeat)),
                      node.role == kServerRole ? std::to_string(held[node.name]) : ""});
    }
    PrintRows(out, {"Node", "Role", "Host", "Pid", "Started", "Heartbeat (s ago)", "Trackers"}, rows,
              options.flags.count("--csv") > 0);
    return 0;
  });
}

}  // namespace

extern const CliCommand kNodesCommand;  // listed in main.cpp's table
const CliCommand kNodesCommand = {"nodes", "the server nodes and consoles sharing the database", &RunNodes};

}  // namespace norvane::cli

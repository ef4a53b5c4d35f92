// norvane-server: the GPRS service and report storage without a window. Reads
// the same settings and data source as the desktop program; logs connection
// events, message-log lines and alarms to stderr; stops cleanly on SIGINT/SIGTERM.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gprs/gprs_service.h"
#include "platform/number_text.h"
#include "server/log_sink.h"
#include "settings/settings.h"
#include "store/cg_odbc_ex.h"
#include "store/command_table.h"
#include "store/data_source.h"
#include "store/node_table.h"
#include "store/position_log.h"
#include "store/registry_watcher.h"
#include "store/retention_service.h"
#include "store/sqlite_library.h"
#include "store/tracker_registry.h"
#include "tracking/node_presence.h"
#include "tracking/tracking_service.h"

namespace {

// glibc gives each busy thread an arena of its own (up to eight per core),
// and each keeps what its thread freed: with the service's dozens of threads
// that was a third of the resident memory at full load. Four arenas keep
// allocation from contending while the memory stays shared.
constexpr int kMallocArenas = 4;
// Blocks from this size up are mapped on their own and given back to the
// system when freed. glibc otherwise raises this bound after each such block
// is freed, so that the drainer's and the journal's batch vectors came from
// the arenas and stayed resident there: about 40 MB of a 95 MB peak at full
// load. Fixed, they cost a mapping each, a few times a second.
constexpr int kMallocMmapThresholdBytes = 128 * 1024;
// 100,000 trackers and the database, journal and log files beside them.
constexpr uint64_t kLargeSiteDescriptors = 110000;

constexpr const char* kUsage =
    "usage: norvane-server [--port PORT] [--dsn DATASOURCE] [--node NAME]\n"
    "\n"
    "Runs the GPRS service: accepts tracker connections, answers and stores every\n"
    "report of a registered tracker. Settings and data source are those of the\n"
    "desktop program; --port and --dsn override them for this run.\n"
    "Several servers may share one PostgreSQL database behind a TCP load balancer:\n"
    "each runs under a node name of its own (--node, default: the host name) and\n"
    "keeps table links, which tells every console and node who holds each tracker.\n"
    "Stop with Ctrl-C (SIGINT) or SIGTERM.\n";

class StderrNotice : public norvane::DataStoreNotice {
 public:
  void ShowError(const std::string& text) override { std::cerr << "norvane-server: " << text << "\n"; }
};

struct Options {
  int port = -1;
  std::string dsn;
  std::string node;
};

// 0 to go on, or the process exit code.
int ParseArguments(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    }
    if (arg == "--version") {
      std::cout << "norvane-server " << NORVANE_VERSION << "\n";
      return -1;
    }
    if ((arg == "--port" || arg == "--dsn" || arg == "--node") && i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (arg == "--dsn") {
        options.dsn = value;
        continue;
      }
      if (arg == "--node") {
        if (value.empty() || value.size() > norvane::kMaxNodeNameLength) {
          std::cerr << "norvane-server: --node needs a name of 1 to " << norvane::kMaxNodeNameLength << " characters\n";
          return 2;
        }
        options.node = value;
        continue;
      }
      const int port = norvane::ParseLeadingInt(value);
      if (port < 1 || port > 65535 || std::to_string(port) != value) {
        std::cerr << "norvane-server: --port needs a number from 1 to 65535\n";
        return 2;
      }
      options.port = port;
      continue;
    }
    std::cerr << "norvane-server: unknown or incomplete option '" << arg << "'\n" << kUsage;
    return 2;
  }
  return 0;
}

// Each tracker connection takes a descriptor: the start-up line says how
// many the process may hold and, when that is short of a large site's need,
// how to raise the hard limit, which only root or the service manager can.
std::string DescriptorText(uint64_t limit) {
  std::string text = "up to " + std::to_string(limit) + " open connections";
  if (limit < kLargeSiteDescriptors) {
    text += " (for more, raise the hard limit: LimitNOFILE= in norvane-server.service, or ulimit -Hn as root; "
            "the kernel's fs.nr_open caps both)";
  }
  return text;
}

// Two nodes under one name would take each other's links: the second refuses
// while the first still beats its heartbeat.
bool ClaimNodeName(norvane::ConnectionPool& pool, const std::string& node, int64_t pid) {
  norvane::NodeTable nodes(pool);
  const int64_t now = std::time(nullptr);
  if (nodes.Claim({node, norvane::kServerRole, norvane::ThisHostName(), pid, now, now})) return true;
  const std::optional<norvane::NodeRow> holder = nodes.Find(node);
  std::cerr << "norvane-server: a node named '" << node << "' is already running";
  if (holder) {
    std::cerr << " (" << holder->role << " on " << holder->host << ", pid " << holder->pid << ", heartbeat "
              << std::max<int64_t>(0, now - holder->heartbeat) << " s ago)";
  }
  std::cerr << ".\nGive each node a name of its own: norvane-server --node NAME. A node that died frees its name "
            << norvane::kNodeStaleSeconds << " s after its last heartbeat.\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, kMallocArenas);
  mallopt(M_MMAP_THRESHOLD, kMallocMmapThresholdBytes);
  norvane::SkipSqliteMemoryStatistics();
  Options options;
  if (const int code = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options); code != 0) {
    return code < 0 ? 0 : code;
  }
  // Signals are taken by sigwait below, never by a handler interrupting a worker.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const norvane::Settings settings = norvane::LoadSettings();
  const std::string dsn = options.dsn.empty() ? settings.databaseDsn : options.dsn;
  const auto port = static_cast<uint16_t>(options.port > 0 ? options.port : settings.port);
  norvane::server::LogSink log(std::cerr);
  try {
    StderrNotice notice;
    const norvane::DataSource source = norvane::OpenDataStore(dsn, notice);
    norvane::ConnectionPool pool(source, norvane::ConnectionPool::kMaxIdleConnections,
                                 norvane::SessionUse::kStoringOnly);
    norvane::TrackerRegistry registry(pool);
    registry.Load();
    norvane::RegistryWatcher registryWatcher(registry, [&log, &registry] {
      const size_t count = registry.Size();
      log.Line("The tracker list changed in the database: " + std::to_string(count) + (count == 1 ? " tracker" : " trackers"));
    });
    norvane::PositionLog positions(pool);
    norvane::CommandTable commands(pool);
    const std::string node = options.node.empty() ? norvane::ThisHostName() : options.node;
    const auto pid = static_cast<int64_t>(getpid());
    if (!ClaimNodeName(pool, node, pid)) return 1;
    auto presence = std::make_unique<norvane::NodePresence>(pool, node, pid,
                                                            [&log](const std::string& line) { log.Line(line); });
    // No map here to draw live tracks: keeping each tracker's last reports
    // would only hold memory (about 400 MB for 10,000 busy trackers).
    norvane::TrackingService tracking(registry, positions, commands, log,
                                      {.timeZoneHours = settings.timeZone,
                                       .journal = norvane::DefaultJournalOptions(settings.journalMaxMb),
                                       .liveTrackLength = 0,
                                       .links = presence.get()});
    if (!tracking.Start(port)) {
      std::cerr << "norvane-server: " << tracking.ErrorText() << " (port " << port << ")\n";
      return 1;
    }
    norvane::RetentionService retention(source, [&log](const std::string& line) { log.Line(line); });
    log.Line("GPRS service ON, node " + node + ", port " + std::to_string(tracking.Port()) + ", data source " + dsn + ", " +
             std::to_string(registry.Size()) + " registered trackers, " +
             DescriptorText(norvane::gprs::RaiseDescriptorLimit()));
    int signal = 0;
    sigwait(&stopSignals, &signal);
    log.Line(std::string("Stopping (") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    presence->BeginStop();
    tracking.Stop();
    presence.reset();  // releases the node's name and links
    log.Line("GPRS service OFF");
  } catch (const norvane::CGOdbcEx& e) {
    std::cerr << "norvane-server: database: " << e.what() << "\nCheck the data source '" << dsn
              << "' (norvane-server --dsn NAME) and that its database is reachable.\n";
    return 1;
  } catch (const std::runtime_error& e) {  // the report journal
    std::cerr << "norvane-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

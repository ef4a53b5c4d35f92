#pragma once
// What a server node tells the other processes through the shared database,
// once a period on its own thread:
//   - that it is alive: its heartbeat in table nodes (store/node_table.h);
//   - which trackers it holds: their rows in table links, written in one
//     transaction for all the trackers that reported since the last period,
//     and deleted when their connections close;
//   - on PostgreSQL, while a console follows, the reports it answered, as
//     notifications on kReportsChannel (tracking/report_payload.h).
// The links of nodes that died are swept out by whichever node lives.
//
// Thread contract: the LinkObserver calls from the intake's threads; the
// rest on the owner's. The destructor stops and joins the thread and then
// releases the name. The name must have been claimed (NodeTable::Claim) before.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/connection_pool.h"
#include "store/link_table.h"
#include "store/node_table.h"
#include "tracking/link_observer.h"

namespace norvane {

class NodePresence : public LinkObserver {
 public:
  static constexpr std::chrono::milliseconds kReportPeriod{250};
  // A held link's report time in table links is refreshed at most this
  // often; a new link is written in the next period.
  static constexpr int64_t kLinkRefreshSeconds = 30;

  using LineHandler = std::function<void(const std::string& line)>;

  NodePresence(ConnectionPool& pool, std::string name, int64_t pid, LineHandler tell);
  ~NodePresence() override;
  NodePresence(const NodePresence&) = delete;
  NodePresence& operator=(const NodePresence&) = delete;

  void OnReportAnswered(const PositionReport& report, TrackerConnectionId connection, int64_t now) override;
  // While a console follows: it is told of every answered report.
  bool WantsEveryAnswer() const override { return publishing_.load(); }
  void OnLinkClosed(const std::string& imei, TrackerConnectionId connection) override;

  // Ends the rounds without waiting: a stop that has other work to wait for
  // (the GPRS service) calls it first, so that a round held up by a locked
  // database ends meanwhile, not after.
  void BeginStop();

  const std::string& Name() const { return name_; }

 private:
  struct HeldLink {
    TrackerConnectionId connection = 0;
    int64_t since = 0;
    int64_t lastReport = 0;
    int64_t written = 0;  // the lastReport in table links; 0: not written yet
  };

  void Run();
  // Heartbeat, links and the sweep of dead nodes' links.
  void WriteLinks(int64_t now);
  void PublishReports();
  void TellProblem(const std::string& problem);

  ConnectionPool& pool_;
  NodeTable nodes_;
  LinkTable links_;
  const std::string name_;
  const int64_t pid_;
  const LineHandler tell_;
  const bool postgres_;

  std::mutex lock_;
  std::unordered_map<std::string, HeldLink> held_;
  std::unordered_set<std::string> reported_;  // held, and to be written
  std::vector<std::string> closed_;           // to be deleted
  std::vector<PositionReport> answered_;      // to be published, while a console follows
  std::atomic<bool> publishing_{false};
  bool stopping_ = false;
  std::condition_variable wake_;

  std::string problem_;
  bool nameLost_ = false;
  std::chrono::steady_clock::time_point linksWrittenAt_{};
  std::thread thread_;
};

}  // namespace norvane

#include "tracking/node_presence.h"

#include <ctime>
#include <exception>
#include <utility>

#include "platform/named_thread.h"
#include "store/pg_notification_listener.h"
#include "tracking/report_payload.h"

namespace norvane {
namespace {

constexpr std::chrono::seconds kLinkPeriod{kNodeHeartbeatSeconds};
// Reports kept for consoles while the database refuses them; older ones are
// dropped, since a console shows what is live and reads history from gpslog.
constexpr size_t kMaxUnpublishedReports = 20000;

bool IsPostgreSql(ConnectionPool& pool) { return pool.Acquire()->IsPostgreSql(); }

}  // namespace

NodePresence::NodePresence(ConnectionPool& pool, std::string name, int64_t pid, LineHandler tell)
    : pool_(pool),
      nodes_(pool),
      links_(pool),
      name_(std::move(name)),
      pid_(pid),
      tell_(std::move(tell)),
      postgres_(IsPostgreSql(pool)),
      thread_(NamedThread("nv-presence", [this] { Run(); })) {}

void NodePresence::BeginStop() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
}

NodePresence::~NodePresence() {
  BeginStop();
  thread_.join();
  // A clean stop takes the node's links with it, so that consoles see them
  // go at once. Not while the database fails: the stop must not wait on it,
  // and a row left behind goes stale by itself.
  if (!problem_.empty()) return;
  try {
    nodes_.Release(name_, pid_);
  } catch (const std::exception&) {
    // the same: left to go stale
  }
}

void NodePresence::OnReportAnswered(const PositionReport& report, TrackerConnectionId connection, int64_t now) {
  std::lock_guard hold(lock_);
  HeldLink& link = held_[report.imei];
  if (link.connection != connection) link = {connection, now, now, 0};
  link.lastReport = now;
  // Rewriting every reporting tracker's row each period took a seventh of the
  // server's CPU at full load; the row's report time may lag by the refresh.
  if (link.written == 0 || now - link.written >= kLinkRefreshSeconds) reported_.insert(report.imei);
  if (publishing_ && answered_.size() < kMaxUnpublishedReports) answered_.push_back(report);
}

void NodePresence::OnLinkClosed(const std::string& imei, TrackerConnectionId connection) {
  std::lock_guard hold(lock_);
  auto it = held_.find(imei);
  if (it == held_.end() || it->second.connection != connection) return;
  held_.erase(it);
  reported_.erase(imei);
  closed_.push_back(imei);
}

void NodePresence::Run() {
  std::unique_lock hold(lock_);
  while (!stopping_) {
    wake_.wait_for(hold, kReportPeriod, [this] { return stopping_; });
    if (stopping_) break;
    hold.unlock();
    try {
      const auto now = std::chrono::steady_clock::now();
      if (now - linksWrittenAt_ >= kLinkPeriod) {
        linksWrittenAt_ = now;
        WriteLinks(std::time(nullptr));
      }
      PublishReports();
      TellProblem({});
    } catch (const std::exception& error) {
      TellProblem(error.what());
    }
    hold.lock();
  }
}

void NodePresence::WriteLinks(int64_t now) {
  if (!nodes_.Beat(name_, pid_, now) && !nameLost_) {
    nameLost_ = true;
    tell_("Another process took over the node name '" + name_ +
          "' (this node's heartbeat was stale); stop one of them, each node needs a name of its own");
  }
  std::vector<LinkRow> rows;
  std::vector<std::string> closed;
  {
    std::lock_guard hold(lock_);
    rows.reserve(reported_.size());
    for (const std::string& imei : reported_) {
      const HeldLink& link = held_[imei];
      rows.push_back({imei, name_, link.since, link.lastReport});
    }
    closed.swap(closed_);
  }
  try {
    links_.Remove(name_, closed);
    links_.Write(rows);
  } catch (...) {
    // Written next period: a tracker's link is lost from view, not from the table.
    std::lock_guard hold(lock_);
    closed_.insert(closed_.end(), closed.begin(), closed.end());
    throw;
  }
  {
    std::lock_guard hold(lock_);
    for (const LinkRow& row : rows) {
      auto it = held_.find(row.imei);
      if (it == held_.end() || it->second.since != row.connectedSince) continue;
      it->second.written = row.lastReport;
      if (it->second.lastReport == row.lastReport) reported_.erase(row.imei);
    }
  }
  links_.RemoveOfDeadNodes(now);
  if (postgres_) {
    bool consoleFollows = false;
    for (const NodeRow& node : nodes_.Live(now)) consoleFollows = consoleFollows || node.role == kConsoleRole;
    std::lock_guard hold(lock_);
    publishing_ = consoleFollows;
    if (!publishing_) answered_.clear();
  }
}

void NodePresence::PublishReports() {
  std::vector<PositionReport> reports;
  {
    std::lock_guard hold(lock_);
    reports.swap(answered_);
  }
  if (reports.empty()) return;
  const std::vector<std::string> payloads = EncodeReportPayloads(reports);
  PooledConnection connection = pool_.Acquire();
  connection->BeginTransaction();
  for (const std::string& payload : payloads) Notify(*connection, kReportsChannel, payload);
  connection->Commit();
}

void NodePresence::TellProblem(const std::string& problem) {
  if (problem == problem_) return;
  if (!problem.empty()) {
    tell_("The node cannot write its links to the database; consoles see them late: " + problem);
  } else if (!problem_.empty()) {
    tell_("The node writes its links again");
  }
  problem_ = problem;
}

}  // namespace norvane

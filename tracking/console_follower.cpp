#include "tracking/console_follower.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <utility>
#include <vector>

#include "platform/inert_text.h"
#include "platform/named_thread.h"
#include "tracking/live_report.h"
#include "tracking/report_payload.h"

namespace norvane {
namespace {

constexpr std::chrono::seconds kPeriod{kNodeHeartbeatSeconds};

std::string FollowingText(const std::vector<std::string>& servers) {
  if (servers.empty()) return kNoServerText;
  // The separator carries the plural: one server gives "Console of Norvane server: a", two give
  // "Console of Norvane servers: a, b".
  std::string text = std::string(kFollowingText) + (servers.size() == 1 ? ": " : "s: ");
  for (size_t i = 0; i < servers.size(); ++i) text += (i ? ", " : "") + servers[i];
  return text;
}

// What `work` threw, or nothing when it went through.
template <typename Work>
std::string ProblemOf(Work&& work) {
  try {
    work();
    return {};
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace

std::string ConsoleNodeName(int64_t pid) {
  const std::string prefix = "console-";
  const std::string suffix = "-" + std::to_string(pid);
  // Only the host is cut, so consoles on one host still differ by pid. For pid 1234 the fixed
  // parts take 8 and 5 characters, and the host gets the limit less 13.
  return prefix + ThisHostName().substr(0, kMaxNodeNameLength - prefix.size() - suffix.size()) + suffix;
}

ConsoleFollower::ConsoleFollower(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, StatusHandler status,
                                 size_t liveTrackLength)
    : registry_(registry),
      log_(log),
      sink_(sink),
      status_(std::move(status)),
      liveTrackLength_(liveTrackLength),
      nodes_(log.pool()),
      links_(log.pool()),
      name_(ConsoleNodeName(getpid())),
      pid_(getpid()),
      thread_(NamedThread("nv-console", [this] { Run(); })) {}

ConsoleFollower::~ConsoleFollower() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::string ConsoleFollower::Status() const {
  std::lock_guard hold(lock_);
  return statusText_;
}

void ConsoleFollower::Run() {
  SetStatus(kLookingForServersText);
  std::unique_lock hold(lock_);
  while (!stopping_) {
    // Look reaches SetStatus, which takes lock_ itself; holding it here would deadlock the thread.
    hold.unlock();
    Look();
    hold.lock();
    wake_.wait_for(hold, kPollPeriod, [this] { return stopping_; });
  }
  hold.unlock();
  // The listener goes first, so that its thread shows no more reports once the trackers are set
  // idle.
  listener_.reset();
  // A GPRS service started in this process after the console begins with every tracker idle.
  ShowLinks({});
  try {
    nodes_.Release(name_, pid_);
  } catch (const std::exception&) {
    // Its heartbeat goes stale instead: the servers stop publishing for it then.
  }
}

void ConsoleFollower::Look() {
  const auto now = std::chrono::steady_clock::now();
  if (!begun_ || now - periodAt_ >= kPeriod) {
    // Set before the work, so a failed period waits a full period for its next try. A failed Begin
    // does not wait: begun_ is still false at the next look.
    periodAt_ = now;
    periodProblem_ = ProblemOf([this] {
      if (!begun_) Begin();
      Period(std::time(nullptr));
    });
  }
  if (begun_ && !postgres_) readProblem_ = ProblemOf([this] { ReadNewRows(); });
  // Each part keeps its own state: one that works must not end the other's problem every look.
  TellProblem(periodProblem_.empty() ? readProblem_ : periodProblem_);
}

void ConsoleFollower::Begin() {
  postgres_ = log_.WithConnection([](OdbcConnection& connection) { return connection.IsPostgreSql(); });
  if (postgres_) {
    // After a reconnect (channel "") the reports sent meanwhile are lost to
    // the live view only: gpslog has them for a query.
    listener_ = ListenIfPostgreSql(
        log_.pool(), {kReportsChannel},
        [this](const std::string& channel, const std::string& payload) {
          if (channel != kReportsChannel) return;
          for (PositionReport& report : DecodeReportPayload(payload)) Show(std::move(report));
        },
        [this](const std::string& problem) { Tell(problem); });
  } else {
    // Starts at the newest row, so that stored history is not shown as live reports.
    lastRow_ = log_.LastRow();
  }
  // Set last: if anything above throws, the next look runs Begin again from the start.
  begun_ = true;
}

void ConsoleFollower::Period(int64_t now) {
  // Claim follows only a beat that returned false, so Begin needs no registration step of its own.
  if (!nodes_.Beat(name_, pid_, now)) nodes_.Claim({name_, kConsoleRole, ThisHostName(), pid_, now, now});
  std::unordered_set<std::string> linked;
  for (const LinkRow& link : links_.Live(now)) linked.insert(link.imei);
  ShowLinks(linked);
  std::vector<std::string> servers;
  for (const NodeRow& node : nodes_.Live(now)) {
    if (node.role == kServerRole) servers.push_back(node.name);
  }
  SetStatus(FollowingText(servers));
}

void ConsoleFollower::ShowLinks(const std::unordered_set<std::string>& linked) {
  for (const TrackerRow& tracker : registry_.Rows()) {
    // Only the IMEI is taken from a link row, so a linked tracker shows as kPeriodic whatever its
    // state at the server.
    const LinkState shown = linked.count(tracker.imei) ? LinkState::kPeriodic : LinkState::kIdle;
    bool changed = false;
    registry_.UpdateByImei(tracker.imei, [&](TrackerRecord& record) {
      changed = record.link.state != shown;
      record.link.state = shown;
    });
    // Told after the update has returned, outside the registry's lock, and only on a change, so a
    // steady link does not redraw the tree every period.
    if (changed) sink_.OnTrackerStatus(tracker.imei);
  }
}

void ConsoleFollower::ReadNewRows() {
  // If this returns 100 again while the newest row is 90, lastRow_ falls back to 90 and a new row
  // 91 is read at the next look.
  const int64_t last =
      log_.ReadAfterRow(lastRow_, kRowsPerRead, [this](PositionReport&& report) { Show(std::move(report)); });
  // Rows removed from the end (the newest deleted, a restored copy) free
  // their ids again: new rows under the last one seen would stay unseen.
  lastRow_ = last != lastRow_ ? last : std::min(lastRow_, log_.LastRow());
}

void ConsoleFollower::Show(PositionReport report) {
  LiveTrackChange track;
  // Name and phone come from this process's registry. A report whose IMEI is not registered here
  // ends below without reaching the sink.
  const bool known = registry_.UpdateByImei(report.imei, [&](TrackerRecord& record) {
    report.trackerName = record.name;
    report.trackerPhone = record.phone;
    track = AppendToLiveTrack(record, report, liveTrackLength_);
  });
  if (!known) return;
  sink_.OnReportStored(report, track.inHistory, track.dropped);
  RaiseReportAlarm(sink_, report, true);
}

void ConsoleFollower::SetStatus(const std::string& status) {
  {
    std::lock_guard hold(lock_);
    if (status == statusText_) return;
    statusText_ = status;
  }
  // Called without lock_, so the handler may itself call Status.
  if (status_) status_(status);
}

void ConsoleFollower::TellProblem(const std::string& problem) {
  if (problem == problem_) return;
  if (!problem.empty()) {
    Tell("The console cannot read the database; trackers and reports show again when it answers: " + problem);
    SetStatus(std::string(kDatabaseUnreadText) + ": " + problem);
  } else {
    // The status text needs no reset here: a period that goes through sets it to the servers'
    // names.
    Tell("The console reads the database again");
  }
  problem_ = problem;
}

void ConsoleFollower::Tell(const std::string& line) { sink_.OnMessageLogLine(InertLogLine(line)); }

}  // namespace norvane

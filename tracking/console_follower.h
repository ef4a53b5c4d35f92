#pragma once
// A desktop that runs no GPRS service of its own follows the server nodes
// through the shared database instead (a console):
//   - it is a node of role kConsoleRole in table nodes, beating its
//     heartbeat, since the server nodes publish their reports only while a
//     console lives;
//   - once a second it shows each registered tracker linked while a live
//     node holds it (table links), idle otherwise, and names the live server
//     nodes in its status text;
//   - it hears the reports the servers take: on PostgreSQL as notifications
//     (channel kReportsChannel), on SQLite by reading the rows gpslog gains.
//     gpslog keeps no report kind, so a SQLite console raises no alarm.
// Each report of a registered tracker reaches the sink and the tracker's live
// track as the intake's own would (tracking/live_report.h).
//
// Thread contract: the sink, the status handler and the registry updates run
// on the follower's thread and, on PostgreSQL, the listener's. The destructor
// stops and joins both, releases the node row and leaves the trackers idle.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "store/link_table.h"
#include "store/node_table.h"
#include "store/pg_notification_listener.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tracking/intake_sink.h"

namespace norvane {

inline constexpr const char* kFollowingText = "Console of Norvane server";
inline constexpr const char* kNoServerText =
    "Console: no Norvane server writes links to this database; start norvane-server on this database";
inline constexpr const char* kLookingForServersText = "Console: looking for Norvane servers in the database";
inline constexpr const char* kDatabaseUnreadText = "Console: the database cannot be read";

class ConsoleFollower {
 public:
  static constexpr std::chrono::milliseconds kPollPeriod{500};
  // Rows of gpslog read at most per look: a backlog shows over a few looks.
  static constexpr size_t kRowsPerRead = 2000;

  using StatusHandler = std::function<void(const std::string& status)>;

  // `status` hears each new status text. `liveTrackLength` as the intake's.
  ConsoleFollower(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, StatusHandler status,
                  size_t liveTrackLength = kMaxReportHistory);
  ~ConsoleFollower();
  ConsoleFollower(const ConsoleFollower&) = delete;
  ConsoleFollower& operator=(const ConsoleFollower&) = delete;

  const std::string& Name() const { return name_; }
  std::string Status() const;

 private:
  void Run();
  // One look at the database: the period's work when due, the new rows.
  void Look();
  // What the first look needs: the database's kind, the listener or the newest row.
  void Begin();
  // Heartbeat, links and the servers' names.
  void Period(int64_t now);
  void ShowLinks(const std::unordered_set<std::string>& linked);
  void ReadNewRows();
  void Show(PositionReport report);
  void SetStatus(const std::string& status);
  void TellProblem(const std::string& problem);
  void Tell(const std::string& line);

  TrackerRegistry& registry_;
  PositionLog& log_;
  IntakeSink& sink_;
  const StatusHandler status_;
  const size_t liveTrackLength_;
  NodeTable nodes_;
  LinkTable links_;
  const std::string name_;
  const int64_t pid_;

  // The follower's thread alone, until the join.
  bool begun_ = false;
  bool postgres_ = false;
  int64_t lastRow_ = 0;
  std::string periodProblem_;
  std::string readProblem_;
  std::string problem_;  // the one told
  std::chrono::steady_clock::time_point periodAt_{};
  std::unordered_set<std::string> linked_;
  std::unique_ptr<PgNotificationListener> listener_;

  mutable std::mutex lock_;
  std::string statusText_;
  bool stopping_ = false;
  std::condition_variable wake_;
  std::thread thread_;
};

// "console-<host>-<pid>", cut to a node name's length.
std::string ConsoleNodeName(int64_t pid);

}  // namespace norvane

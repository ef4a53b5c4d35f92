#pragma once
// Report intake: what happens to every message a tracker sends over GPRS, and
// to its connection's events. A report of a registered tracker is first made
// durable in the intake journal (group fsync), and only then answered, so a
// tracker is never told that a report arrived which was then lost; the
// journal drainer moves it into the position log. While the database is away
// the journal holds the reports and trackers keep being answered; a report
// the journal cannot keep (full, disk failing) gets no answer, and the
// tracker sends it again. No failure is silent: the message log tells it with
// its reason, and a report's alarm is raised anyway, marked as not stored.
//
// Thread contract: the GprsBusinessHandler calls run on business worker
// threads, the answer to a stored report on the committer's thread;
// SendGprsCommand and ForgetConnections on the owner's thread. The trackers'
// link fields are changed only under the registry's lock. Must outlive the
// GPRS service it serves.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gprs/gprs_business_handler.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tracking/command_events.h"
#include "tracking/intake_sink.h"
#include "tracking/journal_drainer.h"
#include "tracking/link_observer.h"
#include "tracking/report_journal.h"

namespace norvane {

inline constexpr const char* kConnectedText = "Connected";
inline constexpr const char* kDisconnectedText = "Disconnected";
inline constexpr const char* kLogonText = "- Logon";

inline constexpr int kStopCommandCode = 2;

// A command's row in table commands and its expiry; id 0 for one not stored.
struct StoredCommandId {
  int64_t id = 0;
  int64_t expires = 0;
};

struct CommandOutcome {
  bool known = false;    // a registered tracker has the IMEI
  bool sentNow = false;  // written on the tracker's connection
  int64_t replaced = 0;  // the stored command it pushed out of the queue
};

class ReportIntake : public gprs::GprsBusinessHandler {
 public:
  // Throws std::runtime_error when the journal cannot be opened (its text says why).
  // `liveTrackLength` reports of each tracker are kept in its record for a map
  // to draw; a process without a map keeps none.
  // `commandEvents`, when given, hears how stored commands fare in answers;
  // `links`, which trackers this process holds a link to.
  ReportIntake(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, int timeZoneHours,
               const JournalOptions& journal, size_t liveTrackLength = kMaxReportHistory,
               CommandEvents* commandEvents = nullptr, LinkObserver* links = nullptr);
  ~ReportIntake() override;

  void OnConnectionOpened(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data) override;
  void OnConnectionClosed(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data) override;
  void OnMessage(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data, std::string_view message) override;

  // Sends `text` to the tracker with `imei` over its connection now, or queues it
  // for its next report, by its link state; a KV-310 gets a line feed appended.
  // Command code 2 (stop connection) sets the wait marker or the close flag.
  // A queued command replaces the one waiting (one command deep).
  CommandOutcome SendGprsCommand(const std::string& imei, const std::string& text, int commandCode,
                                 const StoredCommandId& stored = {});
  // Forgets the waiting command `commandId` of the tracker with `imei`
  // (cancelled or expired elsewhere); a newer one stays.
  void DropCommand(const std::string& imei, int64_t commandId);
  // Every tracker idle, without connection and without a waiting command (the
  // service is stopping).
  void ForgetConnections();

  // A line of the message log, made inert, to the sink (the desktop's log
  // view, the server's stderr).
  void TellLine(std::string_view text);

  // Writes `text` exactly as given (no line feed) on an open connection;
  // nothing happens when that connection has closed meanwhile.
  void WriteOn(TrackerConnectionId connection, const std::string& text);

 private:
  // After the report is durable: acknowledgement, link state, history, notices.
  // `slot`: where the registry found the tracker on arrival.
  void Answer(TrackerConnectionId connection, TrackerSlot& slot, const PositionReport& report);
  // A report the journal could not keep: its alarm, and (at most every few
  // seconds, with a count) a line saying why.
  void NotKept(const PositionReport& report);
  // The line for reports not kept since the last one, once the period allows;
  // also tried after each answer, so that the end of a run of refusals is told.
  void TellNotKept();
  JournalDrainer::Listeners DrainerListeners();

  TrackerRegistry& registry_;
  IntakeSink& sink_;
  int timeZoneHours_;
  size_t liveTrackLength_;
  CommandEvents* commandEvents_;
  LinkObserver* links_;
  PositionLog& positions_;
  // Reset first on destruction (the drainer, then the journal): their
  // callbacks use the rest.
  std::unique_ptr<ReportJournal> journal_;
  std::unique_ptr<JournalDrainer> drainer_;
  std::mutex notKeptLock_;
  std::atomic<size_t> notKeptUntold_{0};
  std::chrono::steady_clock::time_point notKeptToldAt_{};
  // A tracker that reported on a connection, and when links_ last heard of it there.
  struct ReportedTracker {
    std::string imei;
    int64_t linkToldAt = 0;
  };
  // An open connection: one reference on its socket, and the trackers that
  // reported on it, so that a close touches only those.
  struct HeldConnection {
    gprs::CSocketServer::Socket* socket = nullptr;
    std::vector<ReportedTracker> reported;
  };
  std::mutex connectionsLock_;
  std::unordered_map<TrackerConnectionId, HeldConnection> connections_;
};

}  // namespace norvane

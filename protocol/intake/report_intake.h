#pragma once
// Report intake: what happens to every message a tracker sends over GPRS, and
// to its connection's events. A report of a registered tracker is first
// committed to the position log (group commit), and only then answered, so a
// tracker is never told that a report arrived which was then lost: a report
// whose storage failed gets no answer, and the tracker sends it again. Such a
// failure is never silent: the message log tells it with the database's text,
// and the report's alarm is raised anyway, marked as not stored.
//
// Thread contract: the GprsBusinessHandler calls run on business worker
// threads, the answer to a stored report on the committer's thread;
// SendGprsCommand and ForgetConnections on the owner's thread. The trackers'
// link fields are changed only under the registry's lock. Must outlive the
// GPRS service it serves.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gprs/gprs_business_handler.h"
#include "protocol/intake/intake_sink.h"
#include "protocol/intake/message_log.h"
#include "protocol/intake/report_committer.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"

namespace norvane {

inline constexpr const char* kConnectedText = "Connected";
inline constexpr const char* kDisconnectedText = "Disconnected";
inline constexpr const char* kLogonText = "- Logon";

class ReportIntake : public gprs::GprsBusinessHandler {
 public:
  ReportIntake(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, int timeZoneHours);
  ~ReportIntake() override;

  void OnConnectionOpened(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data) override;
  void OnConnectionClosed(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data) override;
  void OnMessage(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data, std::string_view message) override;

  // Sends `text` to the tracker with `imei` over its connection now, or queues it
  // for its next report, by its link state; a KV-310 gets a line feed appended.
  // Command code 2 (stop connection) sets the wait marker or the close flag.
  void SendGprsCommand(const std::string& imei, std::string text, int commandCode);
  // Every tracker idle and without connection (the service is stopping).
  void ForgetConnections();

  MessageLog& Log() { return log_; }

  // Writes `text` exactly as given (no line feed) on an open connection;
  // nothing happens when that connection has closed meanwhile.
  void WriteOn(TrackerConnectionId connection, const std::string& text);

 private:
  // After the report is committed: acknowledgement, link state, history, notices.
  void Answer(TrackerConnectionId connection, const PositionReport& report);
  void RaiseAlarm(const PositionReport& report, bool stored);
  // "<n> reports not stored: <the database's text>" in the message log.
  void TellStoreFailure(size_t reports, const std::string& error);

  TrackerRegistry& registry_;
  IntakeSink& sink_;
  int timeZoneHours_;
  MessageLog log_;
  std::unique_ptr<ReportCommitter> committer_;  // reset first on destruction: its continuations use the rest
  std::mutex connectionsLock_;
  // Open connections by id, each holding one reference on its socket.
  std::unordered_map<TrackerConnectionId, gprs::CSocketServer::Socket*> connections_;
  // IMEIs whose trackers reported on each connection, so that a close touches only those.
  std::unordered_map<TrackerConnectionId, std::vector<std::string>> reportedOn_;
};

}  // namespace norvane

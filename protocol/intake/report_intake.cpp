/*
 * Handles a connection's opening, its messages and its closing, and sends commands the other way.
 * A message is logged, decoded, matched to a registered tracker, committed and only then answered.
 * The link fields change inside registry updates, while socket writes and sink calls come after
 * them. connections_ maps ids to sockets under its own lock, which lets SendGprsCommand reach a
 * tracker outside a message call.
 */
#include "protocol/intake/report_intake.h"

#include "protocol/decode_tracker_message.h"
#include "protocol/intake/acknowledge_report.h"

namespace norvane {
namespace {
// Must equal the text the decoder writes for a missing date.
constexpr const char* kNoGpsDate = "0000/00/00";
constexpr size_t kHistoryDropAbove = kMaxReportHistory - 1;  // more than 100 before an append drops one
}  // namespace

ReportIntake::ReportIntake(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, int timeZoneHours)
    : registry_(registry), sink_(sink), timeZoneHours_(timeZoneHours), committer_(log) {}

ReportIntake::~ReportIntake() {
  std::lock_guard<std::mutex> hold(connectionsLock_);
  // Gives back the references of connections that had no close event.
  for (auto& [id, socket] : connections_) socket->Release();
  connections_.clear();
}

void ReportIntake::OnConnectionOpened(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data) {
  // The reference is taken before the socket enters the map, so every pointer found there is
  // backed by one.
  socket.AddRef();
  {
    std::lock_guard<std::mutex> hold(connectionsLock_);
    connections_[data.Id()] = &socket;
  }
  const std::string text = data.Address() + "-" + kConnectedText;
  sink_.OnGprsStatus(text);
  log_.Add(text);
  sink_.OnMessageLogLine(text);
}

void ReportIntake::OnConnectionClosed(gprs::CSocketServer::Socket& /*socket*/, gprs::ConnectionData& data) {
  const TrackerConnectionId id = data.Id();
  for (const TrackerRecord& tracker : registry_.Snapshot()) {
    if (tracker.trackerConnection != id) continue;
    registry_.UpdateByImei(tracker.imei, [id](TrackerRecord& record) {
      // Tested again inside the update, since the tracker may have reported on a newer connection
      // after the snapshot.
      if (record.trackerConnection != id) return;
      record.trackerConnection = 0;
      // State 3 outlives the connection, so a command given in between is queued for the tracker's
      // next poll.
      if (record.linkState != 3) record.linkState = 0;
    });
  }
  gprs::CSocketServer::Socket* held = nullptr;
  {
    std::lock_guard<std::mutex> hold(connectionsLock_);
    if (auto it = connections_.find(id); it != connections_.end()) {
      held = it->second;
      connections_.erase(it);
    }
  }
  // Returns the reference taken at opening, after connectionsLock_ is free.
  if (held) held->Release();
  const std::string text = data.Text() + "-" + kDisconnectedText;
  sink_.OnGprsStatus(text);
  sink_.OnTrackerStatus("");
  log_.Add(text);
  sink_.OnMessageLogLine(text);
}

void ReportIntake::OnMessage(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data, std::string_view message) {
  const std::string line(message);
  // Logged before decoding, so messages that are not reports appear too.
  log_.Add(line);
  sink_.OnMessageLogLine(line);
  std::optional<PositionReport> decoded = DecodeTrackerMessage(message, timeZoneHours_);
  if (!decoded) return;
  PositionReport& report = *decoded;
  data.CountReport();
  data.SetImei(report.imei);
  std::optional<TrackerRecord> tracker = registry_.FindByImei(report.imei);
  if (!tracker) return;  // unregistered: no answer, nothing stored
  // Filled in before the commit so that the stored report carries them.
  report.trackerName = tracker->name;
  report.trackerPhone = tracker->phone;
  // Stored before it is answered: an unstored report must not be acknowledged.
  if (!committer_.Commit(report)) return;

  Acknowledgement answer;
  bool inHistory = false;
  bool dropped = false;
  const TrackerConnectionId id = data.Id();
  // State, queue and history change in one update, so a command sent at the same time sees them
  // before or after, not halfway. The answer texts are only collected here and written afterwards.
  registry_.UpdateByImei(report.imei, [&](TrackerRecord& record) {
    answer = AcknowledgeReport(record, id, report);
    // A report without a GPS date is stored and answered but stays out of the history.
    if (report.gpsDate != kNoGpsDate) {
      if (record.reportHistory.size() > kHistoryDropAbove) {
        // Dropping the oldest before the append keeps the history within kMaxReportHistory.
        record.reportHistory.erase(record.reportHistory.begin());
        dropped = true;
      }
      record.reportHistory.push_back(report);
      inHistory = true;
    }
  });
  for (const std::string& text : answer.sends) socket.Write(text, false);
  // Any change of link state raises this notice, not just a logon report.
  if (answer.changed) {
    sink_.OnLogonNotice(tracker->name + kLogonText);
    sink_.OnTrackerStatus(report.imei);
  }
  sink_.OnReportStored(report, inHistory, dropped);
  if (report.reportKind == kReportGeofenceAlarm) sink_.OnGeofenceAlarm(report);
  if (report.reportKind == kReportLowBattery) sink_.OnLowBatteryAlarm(report);
}

void ReportIntake::WriteOn(TrackerConnectionId connection, const std::string& text) {
  gprs::CSocketServer::Socket* socket = nullptr;
  {
    std::lock_guard<std::mutex> hold(connectionsLock_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;  // closed meanwhile: dropped silently
    socket = it->second;
    // Taken under the lock, so a close on another thread cannot release the last reference during
    // the write. The write itself holds no lock.
    socket->AddRef();
  }
  socket->Write(text, false);
  socket->Release();
}

void ReportIntake::SendGprsCommand(const std::string& imei, std::string text, int commandCode) {
  // 0 means there is no connection to write on.
  TrackerConnectionId sendOn = 0;
  registry_.UpdateByImei(imei, [&](TrackerRecord& record) {
    // Appended before the choice below, so a queued text carries it as well.
    if (record.trackerType == kTrackerKv310) text += '\n';
    switch (record.linkState) {
      case 2:
        sendOn = record.trackerConnection;
        // The marker makes AcknowledgeReport end the link at the next regular report; any other
        // code empties the queue.
        record.pendingCommand = commandCode == 2 ? kWaitMarker : "";
        break;
      case 3:
        // A polling tracker gets nothing now: the text replaces any queued one and leaves with its
        // next poll.
        record.pendingCommand = text;
        record.pendingCloseFlag = commandCode == 2 ? 1 : 0;
        break;
      default:
        // Idle or just logged on: send at once if a connection is known, otherwise queue.
        if (record.trackerConnection != 0) sendOn = record.trackerConnection;
        else record.pendingCommand = text;
        break;
    }
  });
  if (sendOn != 0) WriteOn(sendOn, text);
}

void ReportIntake::ForgetConnections() {
  // Only the records are reset; the sockets in connections_ keep their references.
  for (const TrackerRecord& tracker : registry_.Snapshot()) {
    registry_.UpdateByImei(tracker.imei, [](TrackerRecord& record) {
      record.trackerConnection = 0;
      record.linkState = 0;
    });
  }
}

}  // namespace norvane

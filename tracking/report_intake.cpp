#include "tracking/report_intake.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "platform/inert_text.h"
#include "protocol/decode_tracker_message.h"
#include "protocol/tracker_model.h"
#include "tracking/acknowledge_report.h"
#include "tracking/live_report.h"

namespace norvane {
namespace {
constexpr std::chrono::seconds kNotKeptTellPeriod{10};
}  // namespace

ReportIntake::ReportIntake(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, int timeZoneHours,
                           const JournalOptions& journal, size_t liveTrackLength, CommandEvents* commandEvents,
                           LinkObserver* links)
    : registry_(registry),
      sink_(sink),
      timeZoneHours_(timeZoneHours),
      liveTrackLength_(liveTrackLength),
      commandEvents_(commandEvents),
      links_(links),
      positions_(log),
      journal_(std::make_unique<ReportJournal>(journal)),
      drainer_(std::make_unique<JournalDrainer>(*journal_, positions_, DrainerListeners())) {}

// These run on the drainer's thread and capture this object, so they may fire until the destructor
// has ended the drainer.
JournalDrainer::Listeners ReportIntake::DrainerListeners() {
  return {
      .rowRefused = [this](const std::string& error) { TellLine("1 report not stored: " + error); },
      .databaseRefused =
          [this](uint64_t waiting, const std::string& error) {
            TellLine("The database refuses reports; " + std::to_string(waiting) +
                     " wait in the journal and are stored when it takes them again: " + error);
          },
      .backlog = [this](const JournalBacklog& backlog) { sink_.OnJournalBacklog(backlog.reports, backlog.oldestReceiveTime); },
  };
}

ReportIntake::~ReportIntake() {
  drainer_.reset();
  journal_.reset();
  std::lock_guard<std::mutex> hold(connectionsLock_);
  for (auto& [id, connection] : connections_) connection.socket->Release();
  connections_.clear();
}

void ReportIntake::OnConnectionOpened(gprs::CSocketServer::Socket& socket, gprs::ConnectionData& data) {
  socket.AddRef();
  {
    std::lock_guard<std::mutex> hold(connectionsLock_);
    connections_[data.Id()].socket = &socket;
  }
  const std::string text = data.Address() + "-" + kConnectedText;
  sink_.OnGprsStatus(text);
  TellLine(text);
}

void ReportIntake::OnConnectionClosed(gprs::CSocketServer::Socket& /*socket*/, gprs::ConnectionData& data) {
  const TrackerConnectionId id = data.Id();
  HeldConnection held;
  {
    std::lock_guard<std::mutex> hold(connectionsLock_);
    if (auto it = connections_.find(id); it != connections_.end()) {
      held = std::move(it->second);
      connections_.erase(it);
    }
  }
  for (const auto& [imei, linkToldAt] : held.reported) {
    bool wasLink = false;
    registry_.UpdateByImei(imei, [id, &wasLink](TrackerRecord& record) {
      if (record.link.connection != id) return;
      wasLink = true;
      record.link.connection = 0;
      // A tracker that polls for a command keeps waiting for it.
      if (record.link.state != LinkState::kAwaitingCommand) record.link.state = LinkState::kIdle;
    });
    if (wasLink && links_) links_->OnLinkClosed(imei, id);
  }
  if (held.socket) held.socket->Release();
  const std::string text = data.Text() + "-" + kDisconnectedText;
  sink_.OnGprsStatus(text);
  sink_.OnTrackerStatus("");
  TellLine(text);
}

void ReportIntake::OnMessage(gprs::CSocketServer::Socket& /*socket*/, gprs::ConnectionData& data, std::string_view message) {
  TellLine(message);
  std::optional<PositionReport> decoded = DecodeTrackerMessage(message, timeZoneHours_);
  if (!decoded) return;
  PositionReport& report = *decoded;
  data.CountReport();
  data.SetImei(report.imei);
  TrackerSlot slot;
  const bool known = registry_.UpdateByImei(report.imei, slot, [&](TrackerRecord& record) {
    report.trackerName = record.name;
    report.trackerPhone = record.phone;
  });
  if (!known) return;  // unregistered: no answer, nothing stored
  // Answered only once stored: an unstored report must not be acknowledged.
  // The answer finds the connection by its id: a pending commit holds no
  // socket, so a stop never waits on the database to release one.
  const TrackerConnectionId id = data.Id();
  // The log's source phone is that of an SMS sender; a GPRS report has none.
  // The answer and the alarms still show the tracker's.
  std::string phone = std::move(report.trackerPhone);
  report.trackerPhone.clear();
  // The callback gets the report back with its phone cleared, so the phone travels in the capture
  // and is put back for either outcome.
  journal_->Append(std::move(report), [this, id, slot, phone = std::move(phone)](bool kept,
                                                                                PositionReport& appended) mutable {
    appended.trackerPhone = phone;
    if (kept) Answer(id, slot, appended);
    else NotKept(appended);
  });
}

void ReportIntake::NotKept(const PositionReport& report) {
  RaiseReportAlarm(sink_, report, false);  // unanswered, the tracker sends it again; the operator hears of it now
  ++notKeptUntold_;
  TellNotKept();
}

// Gathers failures into one line per period. After a line at second 0, failures at seconds 1, 4
// and 7 stay silent, and the first call from second 10 on tells them together. An answered report
// makes that call too, so the last failures need not wait for another one.
void ReportIntake::TellNotKept() {
  if (notKeptUntold_.load() == 0) return;
  size_t untold = 0;
  {
    std::lock_guard<std::mutex> hold(notKeptLock_);
    const auto now = std::chrono::steady_clock::now();
    if (now - notKeptToldAt_ < kNotKeptTellPeriod) return;
    notKeptToldAt_ = now;
    untold = notKeptUntold_.exchange(0);
  }
  if (untold == 0) return;
  TellLine(std::to_string(untold) + (untold == 1 ? " report" : " reports") + " not stored: " + journal_->LastRefusal());
}

void ReportIntake::TellLine(std::string_view text) {
  // Made inert once, here: wire bytes and database texts can neither forge
  // lines nor drive a terminal, in the log view or on stderr.
  sink_.OnMessageLogLine(InertLogLine(text));
}

void ReportIntake::Answer(TrackerConnectionId id, TrackerSlot& slot, const PositionReport& report) {
  Acknowledgement answer;
  LiveTrackChange track;
  std::string name;
  gprs::CSocketServer::Socket* socket = nullptr;  // held (AddRef) while the answer is written
  bool open = false;
  bool tellLink = false;
  const int64_t now = std::time(nullptr);
  {
    // Held across the update so that a close of this connection cannot slip
    // between: the tracker never keeps a link to a connection already gone.
    std::lock_guard<std::mutex> hold(connectionsLock_);
    const auto connection = connections_.find(id);
    open = connection != connections_.end();
    registry_.UpdateByImei(report.imei, slot, [&](TrackerRecord& record) {
      name = record.name;
      if (open) answer = AcknowledgeReport(record, id, report, now);
      track = AppendToLiveTrack(record, report, liveTrackLength_);
    });
    if (open) {
      std::vector<ReportedTracker>& reported = connection->second.reported;
      auto tracker = std::find_if(reported.begin(), reported.end(),
                                  [&](const ReportedTracker& t) { return t.imei == report.imei; });
      if (tracker == reported.end()) tracker = reported.insert(reported.end(), {report.imei, 0});
      // Links are kept by the second: the reports after the first of a second tell them nothing new.
      tellLink = links_ && (tracker->linkToldAt != now || links_->WantsEveryAnswer());
      tracker->linkToldAt = now;
      socket = connection->second.socket;
      socket->AddRef();
    }
  }
  if (socket) {
    for (const std::string& text : answer.sends) socket->Write(text, false);
    socket->Release();
  }
  if (tellLink) links_->OnReportAnswered(report, id, now);
  if (commandEvents_) {
    if (answer.answeredCommand) commandEvents_->Post({answer.answeredCommand, CommandState::kAnswered, now});
    if (answer.expiredCommand) commandEvents_->Post({answer.expiredCommand, CommandState::kExpired, now});
    if (answer.sentCommand) commandEvents_->Post({answer.sentCommand, CommandState::kSent, now});
  }
  if (answer.changed) {
    sink_.OnLogonNotice(name + kLogonText);
    sink_.OnTrackerStatus(report.imei);
  }
  sink_.OnReportStored(report, track.inHistory, track.dropped);
  RaiseReportAlarm(sink_, report, true);
  TellNotKept();
}

void ReportIntake::WriteOn(TrackerConnectionId connection, const std::string& text) {
  gprs::CSocketServer::Socket* socket = nullptr;
  {
    std::lock_guard<std::mutex> hold(connectionsLock_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;  // closed meanwhile: dropped silently
    socket = it->second.socket;
    socket->AddRef();
  }
  socket->Write(text, false);
  socket->Release();
}

// Decides under the registry's lock and writes after it: WriteOn takes connectionsLock_, which
// Answer holds while it updates the registry, so writing inside the update could deadlock.
CommandOutcome ReportIntake::SendGprsCommand(const std::string& imei, const std::string& text, int commandCode,
                                             const StoredCommandId& stored) {
  CommandOutcome outcome;
  TrackerConnectionId sendOn = 0;
  std::string line;
  outcome.known = registry_.UpdateByImei(imei, [&](TrackerRecord& record) {
    line = GprsCommandLine(text, record.trackerType);
    const int64_t waiting = record.link.pendingCommandId;
    auto queue = [&] {
      record.link.pendingCommand = line;
      record.link.pendingCommandId = stored.id;
      record.link.pendingExpires = stored.expires;
    };
    switch (record.link.state) {
      case LinkState::kPeriodic:
        sendOn = record.link.connection;
        // The new command is not queued here: a stop leaves kWaitMarker in its place, any other
        // command leaves it empty, and neither has a stored id.
        record.link.pendingCommand = commandCode == kStopCommandCode ? kWaitMarker : "";
        record.link.pendingCommandId = 0;
        break;
      case LinkState::kAwaitingCommand:
        queue();
        // Set at each queueing, so that the flag of a replaced stop does not stick to the command
        // that follows.
        record.link.pendingCloseFlag = commandCode == kStopCommandCode ? 1 : 0;
        break;
      default:
        if (record.link.connection != 0) sendOn = record.link.connection;
        else queue();
        break;
    }
    // With 12 waiting, queueing 15 reports 12 as replaced; so does the periodic case, which clears
    // the id. Queueing 12 again reports nothing.
    if (waiting != 0 && waiting != record.link.pendingCommandId) outcome.replaced = waiting;
    if (sendOn != 0) record.link.awaitingAnswerId = stored.id;
  });
  if (sendOn != 0) {
    WriteOn(sendOn, line);
    outcome.sentNow = true;
  }
  return outcome;
}

void ReportIntake::DropCommand(const std::string& imei, int64_t commandId) {
  registry_.UpdateByImei(imei, [commandId](TrackerRecord& record) {
    // A newer command may have taken the place since; only the one named is removed.
    if (record.link.pendingCommandId != commandId) return;
    record.link.pendingCommand.clear();
    record.link.pendingCloseFlag = 0;
    record.link.pendingCommandId = 0;
  });
}

void ReportIntake::ForgetConnections() {
  // Only the records are reset: connections_ keeps its socket references, and a later close no
  // longer matches the record's link, so no link closing is told.
  for (const TrackerRow& tracker : registry_.Rows()) {
    // The waiting commands go too: they wait in table commands, and the next
    // start hands over only those still queued then.
    registry_.UpdateByImei(tracker.imei, [](TrackerRecord& record) { record.link = {}; });
  }
}

}  // namespace norvane

#pragma once
// The tracking service as every program runs it (the desktop, norvane-server,
// the load generator): the report intake on the GPRS service, and the
// delivery of stored commands, started and stopped in one order.
//
// Thread contract: Start, Stop and the destructor on the owner's thread; the
// intake's own calls run on the GPRS workers and the journal's committer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "gprs/gprs_service.h"
#include "store/command_table.h"
#include "store/pg_notification_listener.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tracking/command_delivery.h"
#include "tracking/command_events.h"
#include "tracking/intake_sink.h"
#include "tracking/link_observer.h"
#include "tracking/report_intake.h"
#include "tracking/report_journal.h"

namespace norvane {

struct TrackingOptions {
  int timeZoneHours = 8;
  JournalOptions journal;
  // Reports of each tracker kept for a map to draw; a process without a map keeps none.
  size_t liveTrackLength = kMaxReportHistory;
  std::chrono::milliseconds commandPeriod = CommandDelivery::kPeriod;
  // Hears which trackers this process holds (a server node tells the others).
  LinkObserver* links = nullptr;
};

class TrackingService {
 public:
  // Throws std::runtime_error when the journal cannot be opened (its text says why).
  TrackingService(TrackerRegistry& registry, PositionLog& log, CommandTable& commands, IntakeSink& sink,
                  const TrackingOptions& options);
  ~TrackingService();
  TrackingService(const TrackingService&) = delete;
  TrackingService& operator=(const TrackingService&) = delete;

  // Listens on `port` (0: the system picks one) at `address` (host order, 0 =
  // every address); false with the reason in ErrorText().
  bool Start(uint16_t port, uint32_t address = 0);
  // Stops delivering commands, closes every connection, and leaves every
  // tracker without a link. Nothing acknowledged is lost: the journal keeps it.
  void Stop();
  bool IsRunning() const { return service_.IsRunning(); }
  uint16_t Port() const { return service_.Port(); }
  const std::string& ErrorText() const { return service_.ErrorText(); }

  ReportIntake& intake() { return intake_; }
  gprs::GprsService& gprs() { return service_; }
  // A command was just stored: deliver it now instead of at the next period.
  void CommandQueued();

 private:
  CommandTable& commands_;
  const std::chrono::milliseconds commandPeriod_;
  CommandEvents events_;
  ReportIntake intake_;
  gprs::GprsService service_;
  std::unique_ptr<CommandDelivery> delivery_;  // while the service runs
  // On PostgreSQL, while the service runs: a command queued by any process wakes the deliverer.
  std::unique_ptr<PgNotificationListener> commandListener_;
};

}  // namespace norvane

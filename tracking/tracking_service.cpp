#include "tracking/tracking_service.h"

namespace norvane {

TrackingService::TrackingService(TrackerRegistry& registry, PositionLog& log, CommandTable& commands,
                                 IntakeSink& sink, const TrackingOptions& options)
    : commands_(commands),
      commandPeriod_(options.commandPeriod),
      intake_(registry, log, sink, options.timeZoneHours, options.journal, options.liveTrackLength, &events_) {}

TrackingService::~TrackingService() { Stop(); }

bool TrackingService::Start(uint16_t port, uint32_t address) {
  if (service_.IsRunning()) return true;
  // Before the first connection: the commands that waited are with their trackers.
  delivery_ = std::make_unique<CommandDelivery>(commands_, intake_, events_, commandPeriod_);
  if (!service_.Start(port, &intake_, address)) {
    delivery_.reset();
    return false;
  }
  return true;
}

void TrackingService::Stop() {
  if (service_.IsRunning()) service_.Stop();
  // After the connections: the deliverer's last round writes what the last
  // answers did, so a command that went out is never queued again.
  delivery_.reset();
  // After the workers: no report can link a tracker again behind this.
  intake_.ForgetConnections();
}

void TrackingService::CommandQueued() {
  if (delivery_) delivery_->Wake();
}

}  // namespace norvane

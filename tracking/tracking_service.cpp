#include "tracking/tracking_service.h"

#include <exception>
#include <string>

namespace norvane {

TrackingService::TrackingService(TrackerRegistry& registry, PositionLog& log, CommandTable& commands,
                                 IntakeSink& sink, const TrackingOptions& options)
    : commands_(commands),
      commandPeriod_(options.commandPeriod),
      intake_(registry, log, sink, options.timeZoneHours, options.journal, options.liveTrackLength, &events_,
              options.links) {}

TrackingService::~TrackingService() { Stop(); }

bool TrackingService::Start(uint16_t port, uint32_t address) {
  if (service_.IsRunning()) return true;
  // Before the first connection: the commands that waited are with their trackers.
  delivery_ = std::make_unique<CommandDelivery>(commands_, intake_, events_, commandPeriod_);
  if (!service_.Start(port, &intake_, address)) {
    delivery_.reset();
    return false;
  }
  try {
    commandListener_ = ListenIfPostgreSql(
        commands_.pool(), {kCommandsChannel}, [this](const std::string&, const std::string&) { delivery_->Wake(); },
        [this](const std::string& problem) { intake_.TellLine(problem); });
  } catch (const std::exception& error) {
    // The deliverer's period still finds every command, only later.
    intake_.TellLine(std::string("Database notifications are not heard: ") + error.what());
  }
  return true;
}

void TrackingService::Stop() {
  commandListener_.reset();  // before the deliverer it wakes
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

/*
 * Owns either the tracking service or the console follower and switches between them. Start drops
 * the follower and Follow stops the service, so the two do not run side by side. Commands go into
 * the command table in both modes.
 */
#include "app/desktop_gprs_service.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <ctime>

namespace norvane::app {

DesktopGprsService::DesktopGprsService(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink,
                                       const Settings& settings)
    : registry_(registry), log_(log), sink_(sink), settings_(settings), commands_(log.pool()) {}

DesktopGprsService::~DesktopGprsService() { Stop(); }

bool DesktopGprsService::Start(int port, std::string& error) {
  // A start while running succeeds without looking at `port`; a new port needs Stop first.
  if (IsRunning()) return true;
  follower_.reset();
  // A new service per start: it takes the time zone in force now.
  try {
    tracking_ = std::make_unique<TrackingService>(
        registry_, log_, commands_, sink_,
        TrackingOptions{.timeZoneHours = settings_.timeZone, .journal = DefaultJournalOptions(settings_.journalMaxMb)});
  } catch (const std::runtime_error& journalError) {
    error = journalError.what();
    return false;
  }
  if (!tracking_->Start(static_cast<uint16_t>(port))) {
    // The text is read before the reset destroys the service that holds it.
    error = tracking_->ErrorText();
    tracking_.reset();
    return false;
  }
  return true;
}

void DesktopGprsService::Follow(ConsoleFollower::StatusHandler status) {
  Stop();
  follower_ = std::make_unique<ConsoleFollower>(registry_, log_, sink_, std::move(status));
}

void DesktopGprsService::Stop() {
  tracking_.reset();
  follower_.reset();
}

void DesktopGprsService::QueueCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds) {
  // A time of 0 or less takes the setting, while 60 stays 60. The command is stored before the
  // service is told, so it is there to be found.
  commands_.Add(imei, text, mode, "desktop", ttlSeconds > 0 ? ttlSeconds : settings_.commandTtlSeconds,
                std::time(nullptr));
  if (tracking_) tracking_->CommandQueued();
}

std::string DesktopGprsService::ListenAddress() const {
  // The service listens on every address; the status bar shows the one a tracker would use.
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    // With several network adapters the first IPv4 address listed wins.
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address.toString().toStdString();
  }
  return "127.0.0.1";
}

}  // namespace norvane::app

#include "app/desktop_gprs_service.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace norvane::app {

DesktopGprsService::DesktopGprsService(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink,
                                       const Settings& settings)
    : registry_(registry), log_(log), sink_(sink), settings_(settings) {}

DesktopGprsService::~DesktopGprsService() { Stop(); }

bool DesktopGprsService::Start(int port, std::string& error) {
  if (service_.IsRunning()) return true;
  // A new intake per start: it takes the time zone in force now.
  try {
    intake_ = std::make_unique<ReportIntake>(registry_, log_, sink_, settings_.timeZone,
                                             DefaultJournalOptions(settings_.journalMaxMb));
  } catch (const std::runtime_error& journalError) {
    error = journalError.what();
    return false;
  }
  if (!service_.Start(static_cast<uint16_t>(port), intake_.get())) {
    error = service_.ErrorText();
    intake_.reset();
    return false;
  }
  return true;
}

void DesktopGprsService::Stop() {
  if (!intake_) return;
  service_.Stop();
  intake_->ForgetConnections();
  intake_.reset();
}

std::string DesktopGprsService::ListenAddress() const {
  // The service listens on every address; the status bar shows the one a tracker would use.
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address.toString().toStdString();
  }
  return "127.0.0.1";
}

}  // namespace norvane::app

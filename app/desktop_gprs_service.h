#pragma once
// The GPRS service as the window runs it: the service and the report intake
// that answers and stores every report, notifying the window's sink.
//
// Thread contract: window thread only (the intake's own calls run on the
// service's workers).
#include <memory>
#include <string>

#include "gprs/gprs_service.h"
#include "protocol/intake/intake_sink.h"
#include "protocol/intake/report_intake.h"
#include "settings/settings.h"

namespace norvane::app {

class DesktopGprsService {
 public:
  DesktopGprsService(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, const Settings& settings);
  ~DesktopGprsService();
  DesktopGprsService(const DesktopGprsService&) = delete;
  DesktopGprsService& operator=(const DesktopGprsService&) = delete;

  // Starts listening on `port`; false with the reason in `error`.
  bool Start(int port, std::string& error);
  void Stop();
  bool IsRunning() const { return service_.IsRunning(); }
  // The address a tracker would use, for the status bar (the service listens on all).
  std::string ListenAddress() const;
  // The bound port (0 asks the system for one).
  int Port() const { return service_.Port(); }
  // For the command dialogs; null while the service is stopped.
  ReportIntake* intake() { return intake_.get(); }

 private:
  TrackerRegistry& registry_;
  PositionLog& log_;
  IntakeSink& sink_;
  const Settings& settings_;
  std::unique_ptr<ReportIntake> intake_;
  gprs::GprsService service_;
};

}  // namespace norvane::app

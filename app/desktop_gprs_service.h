#pragma once
// The tracking service as the window runs it: started and stopped from the
// menu and the status bar, notifying the window's sink, and the window's way
// to queue a GPRS command (stored, so it waits while the service is off).
// A console (setting CONSOLEMODE) runs no service: it follows the server
// nodes through the database into the same sink, and its commands wait in
// table commands for the node that holds the tracker.
//
// Thread contract: window thread only (the intake's own calls run on the
// service's workers).
#include <memory>
#include <string>

#include "settings/settings.h"
#include "store/command_table.h"
#include "tracking/console_follower.h"
#include "tracking/intake_sink.h"
#include "tracking/tracking_service.h"

namespace norvane::app {

class DesktopGprsService {
 public:
  DesktopGprsService(TrackerRegistry& registry, PositionLog& log, IntakeSink& sink, const Settings& settings);
  ~DesktopGprsService();
  DesktopGprsService(const DesktopGprsService&) = delete;
  DesktopGprsService& operator=(const DesktopGprsService&) = delete;

  // Starts listening on `port`; false with the reason in `error`.
  bool Start(int port, std::string& error);
  // Follows the server nodes instead (a running service stops first);
  // `status` hears the follower's status texts on its thread.
  void Follow(ConsoleFollower::StatusHandler status);
  // Stops the service or the following.
  void Stop();
  bool IsRunning() const { return tracking_ && tracking_->IsRunning(); }
  bool IsFollowing() const { return follower_ != nullptr; }
  // The address a tracker would use, for the status bar (the service listens on all).
  std::string ListenAddress() const;
  // The bound port (0 asks the system for one).
  int Port() const { return tracking_ ? tracking_->Port() : 0; }
  // For "Disconnect tracker"; null while the service is stopped.
  ReportIntake* intake() { return tracking_ ? &tracking_->intake() : nullptr; }
  // Stores a GPRS command (report mode `mode`) for the tracker with `imei`,
  // expiring after `ttlSeconds` (0: the COMMANDTTL setting), and delivers it now if the service runs.
  void QueueCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds);
  CommandTable& commands() { return commands_; }

 private:
  TrackerRegistry& registry_;
  PositionLog& log_;
  IntakeSink& sink_;
  const Settings& settings_;
  CommandTable commands_;
  std::unique_ptr<TrackingService> tracking_;
  std::unique_ptr<ConsoleFollower> follower_;
};

}  // namespace norvane::app

/*
 * Wires the tracker commands to the main window's parts. It owns the SMS link and the
 * TrackerCommands object, and passes itself to the latter as the sender of GPRS commands, which go
 * on to the queueing callback.
 */
#include "app/commands/command_desk.h"

#include "app/commands/tracker_context_menu.h"
#include "tracking/gprs_command_delivery.h"

namespace norvane::app {

// sms_ is built from parts_, so parts_ must stay declared before it in the class.
CommandDesk::CommandDesk(CommandDeskParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), sms_(parts_.settings.smsdConfig, parts_.notices, parts_.skypeStatus) {
  sms_.Create();
  commands_ = std::make_unique<TrackerCommands>(
      TrackerCommandParts{parts_.settings, parts_.registry, parts_.notices, sms_, *this,
                          [this](const std::string& imei, const commands::DisconnectPlan& plan) { ApplyDisconnect(imei, plan); },
                          parts_.editTracker, parts_.deleteTracker, parts_.templateFolder, parts_.window});
  // Comes after commands_ is set, because the menu is given a reference to that object.
  AttachTrackerMenu(parts_.trackerTree, parts_.selectedImei, parts_.registry, *commands_);
}

void CommandDesk::SendGprsCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds) {
  parts_.queueGprsCommand(imei, text, mode, ttlSeconds);
}

void CommandDesk::ApplyDisconnect(const std::string& imei, const commands::DisconnectPlan& plan) {
  // The intake is asked for at each call, as it can come and go; while it is null nothing is
  // disconnected.
  if (ReportIntake* intake = parts_.intake()) commands::DisconnectTracker(parts_.registry, *intake, imei, plan);
}

}  // namespace norvane::app

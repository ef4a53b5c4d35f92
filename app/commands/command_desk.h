#pragma once
// The tracker commands as the main window carries them: the SMS link with its
// "Skype Status :" field, GPRS commands stored for delivery by the tracking
// service, the tracker tree's context menu and the commands behind it.
//
// Thread contract: window thread only.
#include <functional>
#include <memory>
#include <string>

#include <QObject>

#include "app/commands/sms_link_control.h"
#include "app/commands/tracker_commands.h"
#include "tracking/report_intake.h"

class QTreeWidget;

namespace norvane::app {

struct CommandDeskParts {
  const Settings& settings;
  TrackerRegistry& registry;
  UserNotices& notices;
  std::string templateFolder;
  QWidget* window;
  QTreeWidget* trackerTree;
  std::function<std::string()> selectedImei;       // the tracker of the tree's current item
  SmsLinkControl::StatusField skypeStatus;          // the "Skype Status :" field
  std::function<ReportIntake*()> intake;            // nullptr while the GPRS service is stopped
  // Stores a GPRS command (imei, text, report mode, seconds to live or 0 for the setting) for delivery.
  std::function<void(const std::string&, const std::string&, int, int)> queueGprsCommand;
  std::function<void(const std::string& imei)> editTracker;
  std::function<void(const std::string& imei)> deleteTracker;
};

class CommandDesk : public QObject, private commands::GprsCommandSender {
  Q_OBJECT
 public:
  // Creates the SMS link (as the window does when it is created) and attaches the tree's menu.
  explicit CommandDesk(CommandDeskParts parts, QObject* parent = nullptr);

  TrackerCommands& commands() { return *commands_; }
  SmsLinkControl& sms() { return sms_; }

 private:
  void SendGprsCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds) override;
  void ApplyDisconnect(const std::string& imei, const commands::DisconnectPlan& plan);

  CommandDeskParts parts_;
  SmsLinkControl sms_;
  std::unique_ptr<TrackerCommands> commands_;
};

}  // namespace norvane::app

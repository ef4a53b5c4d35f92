#pragma once
// What the tracker commands of the desktop do: the entries of a tracker's
// context menu and the "Send Command by Skype" menu command. Each runs the
// checks of its command, opens its dialog, and sends what the dialog built:
// "?" commands as SMS through the SMS link, "$" commands through GPRS
// command delivery. "Edit Tracker" and "Delete Tracker" belong to the tracker
// registry's windows and are handed to the callbacks the window gives.
//
// Thread contract: window thread only.
#include <functional>
#include <string>

#include <QObject>

#include "operator_models/command_context.h"
#include "protocol/commands/disconnect_tracker.h"
#include "settings/settings.h"
#include "store/tracker_registry.h"

class QDialog;
class QWidget;

namespace norvane::app {

class UserNotices;

struct TrackerCommandParts {
  const Settings& settings;
  TrackerRegistry& registry;
  UserNotices& notices;
  commands::SmsSender& sms;
  // GPRS command delivery; must outlive the commands (a stop is repeated later).
  commands::GprsCommandSender& gprs;
  // Applies "Disconnect tracker" to the tracker's link fields and connection.
  std::function<void(const std::string& imei, const commands::DisconnectPlan& plan)> applyDisconnect;
  std::function<void(const std::string& imei)> editTracker;
  std::function<void(const std::string& imei)> deleteTracker;
  std::string templateFolder;
  QWidget* window = nullptr;  // parent of the dialogs
};

class TrackerCommands : public QObject {
  Q_OBJECT
 public:
  // Runs a modal dialog: true when it was accepted. Tests drive the dialog instead.
  using DialogRunner = std::function<bool(QDialog& dialog)>;

  explicit TrackerCommands(TrackerCommandParts parts, QObject* parent = nullptr);

  void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

  // One entry of the context menu of the tracker with `imei` (a top-level entry or a setup entry).
  void Run(const std::string& entry, const std::string& imei);
  // "Send Command by Skype" (`openedFor` a tracker name, or empty from the main menu).
  void SendCommandBySkype(const std::string& openedFor = {});
  void SendGprsCommand(const std::string& openedFor = {});
  void ConnectTracker(const std::string& imei);
  void DisconnectTracker(const std::string& imei);
  void SetupCommand(const std::string& entry, const std::string& imei);
  void GeofenceSetup(bool gprsMode, const std::string& imei);

 private:
  commands::CentreSettings Centre() const;
  void Show(const std::string& message);
  void SendSms(const commands::SmsCommand& command);

  TrackerCommandParts parts_;
  DialogRunner runDialog_;
};

}  // namespace norvane::app

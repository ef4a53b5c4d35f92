/*
 * Turns a chosen menu entry into a command that is sent. Run picks the handler by the entry's
 * text; a handler checks what it can up front, runs its modal dialog if it has one, and passes the
 * built command to the SMS link or to GPRS delivery. A dialog that is cancelled, or accepted
 * without a command, ends the handler with nothing sent. Handlers that take an IMEI look the
 * tracker up themselves, so they can also be called without Run.
 */
#include "app/commands/tracker_commands.h"

#include <QDialog>

#include "app/commands/command_form_dialog.h"
#include "app/commands/geofence_dialog.h"
#include "app/commands/gprs_command_dialog.h"
#include "app/commands/send_command_dialog.h"
#include "app/commands/setup_command_dialogs.h"
#include "app/user_notices.h"
#include "operator_models/command_target.h"
#include "operator_models/registry_return_number_saver.h"
#include "operator_models/setup_precondition.h"
#include "protocol/commands/command_builder.h"

namespace norvane::app {
namespace {

// Run compares these texts with the entry exactly as the menu passes it, so they must match the
// menu's wording character for character. An entry that matches none of them is treated as a setup
// entry.
const char* const kConnectEntry = "Connect Tracker(Skype)";
const char* const kDisconnectEntry = "Disconnect tracker";
const char* const kSendGprsEntry = "Send GPRS Command";
const char* const kSendSmsEntry = "Send Command(Skype)";
const char* const kEditEntry = "Edit Tracker";
const char* const kDeleteEntry = "Delete Tracker";
const char* const kSmsGeofenceEntry = "SMS Geofence Setup";
const char* const kGprsGeofenceEntry = "GPRS Geofence Setup";

}  // namespace

// The parts hold references to the settings, registry, notices and senders, so those objects must
// outlive this one.
TrackerCommands::TrackerCommands(TrackerCommandParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), runDialog_([](QDialog& dialog) {
        return dialog.exec() == QDialog::Accepted;
      }) {}

// Built from the settings on every call, so a changed setting applies to the next command without
// creating this object again.
commands::CentreSettings TrackerCommands::Centre() const {
  return commands::CentreSettings::FromSettings(parts_.settings);
}

void TrackerCommands::Show(const std::string& message) {
  parts_.notices.ShowMessage(QString::fromStdString(message), QString::fromLatin1(kCommandDialogCaption));
}

void TrackerCommands::SendSms(const commands::SmsCommand& command) { parts_.sms.SendSms(command.destination, command.text); }

void TrackerCommands::Run(const std::string& entry, const std::string& imei) {
  const auto tracker = parts_.registry.FindByImei(imei);
  if (!tracker) return;  // removed while its menu was open
  if (entry == kConnectEntry) {
    ConnectTracker(imei);
  } else if (entry == kDisconnectEntry) {
    DisconnectTracker(imei);
  } else if (entry == kSendGprsEntry) {
    // The two general send dialogs list all trackers and are opened for one by its name; the other
    // handlers work on a single tracker and take its IMEI.
    SendGprsCommand(tracker->name);
  } else if (entry == kSendSmsEntry) {
    SendCommandBySkype(tracker->name);
  } else if (entry == kEditEntry) {
    if (parts_.editTracker) parts_.editTracker(imei);
  } else if (entry == kDeleteEntry) {
    if (parts_.deleteTracker) parts_.deleteTracker(imei);
  } else if (entry == kSmsGeofenceEntry || entry == kGprsGeofenceEntry) {
    GeofenceSetup(entry == kGprsGeofenceEntry, imei);
  } else {
    SetupCommand(entry, imei);
  }
}

void TrackerCommands::SendCommandBySkype(const std::string& openedFor) {
  SendCommandDialog send(commands::CommandTargetsOf(parts_.registry.Snapshot()), Centre(), parts_.notices,
                         parts_.window, openedFor);
  if (!runDialog_(send.dialog()) || !send.command()) return;
  SendSms(*send.command());
}

void TrackerCommands::SendGprsCommand(const std::string& openedFor) {
  const auto trackers = commands::CommandTargetsOf(parts_.registry.Snapshot());
  const std::string problem = commands::GprsCommandDialogModel::OpenProblem(trackers);
  // An empty text means the dialog may open; otherwise the text is shown in its place.
  if (!problem.empty()) {
    Show(problem);
    return;
  }
  GprsCommandDialog gprs(trackers, parts_.notices, parts_.window, openedFor, parts_.settings.commandTtlSeconds);
  if (!runDialog_(gprs.dialog()) || !gprs.dispatch()) return;
  DeliverGprsDispatchLater(parts_.gprs, *gprs.dispatch(), this);
}

void TrackerCommands::ConnectTracker(const std::string& imei) {
  const auto tracker = parts_.registry.FindByImei(imei);
  if (!tracker) return;
  const commands::SmsCommandResult result = commands::ConnectTrackerCommand(Centre(), commands::CommandTargetOf(*tracker));
  // Message and command are tested separately: a result with both shows its text first and then
  // sends, and one with only a message sends nothing.
  if (!result.message.empty()) Show(result.message);
  if (result.command) SendSms(*result.command);
}

void TrackerCommands::DisconnectTracker(const std::string& imei) {
  const auto tracker = parts_.registry.FindByImei(imei);
  if (!tracker || !parts_.applyDisconnect) return;
  try {
    // The plan is computed before the callback is entered, so when planning throws, the link
    // fields and the connection stay as they were and only the message appears.
    parts_.applyDisconnect(imei, commands::PlanDisconnect(imei, tracker->link.state));
  } catch (const commands::CommandTextError& error) {
    Show(error.what());
  }
}

void TrackerCommands::SetupCommand(const std::string& entry, const std::string& imei) {
  const auto tracker = parts_.registry.FindByImei(imei);
  if (!tracker) return;
  const commands::CommandTarget target = commands::CommandTargetOf(*tracker);
  const std::string problem = commands::SetupPreconditionProblem(Centre(), target);
  if (!problem.empty()) {
    Show(problem);
    return;
  }
  auto setup = SetupCommandDialog::ForMenuEntry(entry, target, Centre(), parts_.notices, parts_.window);
  // The order matters: an entry without a dialog gives null, and the command exists only once the
  // dialog has been accepted.
  if (!setup || !runDialog_(setup->dialog()) || !setup->command()) return;
  SendSms(*setup->command());
  commands::RegistryReturnNumberSaver saver(parts_.registry);
  // Reached only after the SMS was handed over, so a cancelled dialog changes nothing in the
  // registry. The model belongs to `setup`, which therefore has to live until here.
  setup->model().AfterSend(target, saver);
  if (!saver.lastMessage().empty()) Show(saver.lastMessage());
}

void TrackerCommands::GeofenceSetup(bool gprsMode, const std::string& imei) {
  const auto tracker = parts_.registry.FindByImei(imei);
  if (!tracker) return;
  // The centre number and the tracker record are checked when OK is pressed.
  GeofenceDialog fence(gprsMode ? GeofenceMode::kGprs : GeofenceMode::kSms, commands::CommandTargetOf(*tracker),
                       Centre(), parts_.settings,
                       parts_.templateFolder, parts_.notices, parts_.window);
  // The page is loaded before the dialog is run, because the runner blocks until the dialog
  // closes.
  fence.LoadPage();
  if (!runDialog_(fence) || !fence.command()) return;
  SendSms(*fence.command());
}

}  // namespace norvane::app

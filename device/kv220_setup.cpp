// Reading and writing a KV-220 over USB. Its module answers every command
// with "OK"; the configuration messages are written in text mode, each ended
// by Ctrl-Z, and the tracker's application is started again afterwards.
#include "device/at_replies.h"
#include "device/stored_messages.h"
#include "device/time_zone_offset.h"
#include "device/usb_setup.h"

namespace norvane::device {
namespace {

// ReadKv220 steps four times before it asks for the stored list, and a fifth time only when the
// messages parse completely.
constexpr int kKv220ProgressLast = 5;
constexpr int kKv220WriteProgressFirst = 1;
// WriteKv220FirstMessage makes six steps (four deletions, the prompt, the message) and messages 2
// to 4 make two each: 6 + 3 * 2 = 12.
constexpr int kKv220WriteProgressLast = 12;
constexpr int kStoredListRetries = 3;  // further tries of at^smgl after the first
constexpr const char* kListStoredCommand = "at^smgl=\"STO UNSENT\"";
constexpr const char* kCtrlZ = "\x1a";

}  // namespace

// Each round of the loop opens the port and starts the dialogue from the top; an accepted PIN or a
// failed list command lets go of the port and goes round again.
SetupResult UsbSetup::ReadKv220() {
  int attempts = 0;
  int pinRestarts = 0;
  kv220_.identity.simPin.clear();
  for (;;) {
    ui_.SetProgressRange(0, kKv220ProgressLast);
    ui_.SetProgress(0);
    if (PortRunning()) {
      // Kept open by a read that ended early; let go of once written, as after any write.
      const SetupResult written = WriteKv220();
      DiscardPort();
      return written;
    }
    if (!OpenPort() || !SendCommand("at+cpin?", "OK", 2)) {
      ui_.ShowMessage(kNoDeviceMessage);
      DiscardPort();
      return SetupResult::kFailed;
    }
    const SimState sim = CheckSim(TrackerModel::kKv220, pinRestarts);
    if (sim == SimState::kPinRejected) {
      ui_.ShowMessage(kSimPinErrorMessage);
      DiscardPort();
      return SetupResult::kFailed;
    }
    if (sim == SimState::kPinAccepted) {
      ui_.ShowMessage(kSimPinCorrectMessage);
      Pause(1000);
      DiscardPort();
      Pause(1000);
      ++attempts;
      continue;
    }

    ui_.StepProgress();
    if (!SendCommand("at+cmgf=1", "OK", 2)) {
      ui_.ShowMessage(kNoDeviceMessage);
      return SetupResult::kFailed;  // the port stays open: the next Setup goes straight to writing
    }
    ui_.StepProgress();
    Pause(500);
    // A missing reply is no failure here: the identity keeps the IMEI it had.
    if (SendCommand("at+gsn", "OK", 2)) {
      if (std::optional<std::string> imei = Kv220ImeiOf(Reply())) kv220_.identity.imei = *imei;
    }
    ui_.StepProgress();
    Pause(500);
    LookUpTracker(kv220_.identity, false);
    ui_.StepProgress();
    Pause(500);
    if (!SendCommand(kListStoredCommand, "OK", 5)) {
      if (attempts <= kStoredListRetries) {
        Pause(500);
        DiscardPort();
        Pause(500);
        ++attempts;
        continue;
      }
      ui_.ShowMessage(kSettingErrorMessage);
    } else if (const auto messages = FindStoredMessages(Reply())) {
      if (ParseKv220Messages(*messages, pinEntered_, kv220_) == ParseResult::kComplete) ui_.StepProgress();
    } else {
      ui_.ShowMessage(kSettingErrorMessage);
    }
    // Reached even when the stored messages could not be listed or found, so the user can still
    // fill in the sheet and write it.
    const SetupResult written = WriteKv220();
    DiscardPort();
    return written;
  }
}

// Clears slots 1 to 4 before storing message 1. Any failure returns false, and WriteKv220 then
// repeats the whole sequence, deletions included.
bool UsbSetup::WriteKv220FirstMessage() {
  for (int n = 1; n <= 4; ++n) {
    if (!SendCommand("at+cmgd=" + std::to_string(n), "OK", 2)) return false;
    ui_.StepProgress();
    Pause(200);
  }
  if (!SendCommand("at+cmgw=+1", ">", 2)) return false;
  ui_.StepProgress();
  Pause(200);
  const int offset = TimeZoneOffset(kv220_.timeZoneOn);
  const std::string first = FormatKv220Messages(kv220_, FormatTimeZoneText(offset))[0];
  if (!SendBytes(first + kCtrlZ, "OK", 2)) return false;
  Pause(200);
  ui_.StepProgress();
  return true;
}

// Nothing is sent until the sheet is confirmed. Only the first message is retried; a failure in
// the later ones ends the write at once.
SetupResult UsbSetup::WriteKv220() {
  if (!ui_.EditKv220(kv220_)) return SetupResult::kNotWritten;
  ui_.ShowMessage(kv220_.returnType == 1 ? kSmsReturnNotice : kGprsReturnNotice);
  ui_.SetProgressRange(kKv220WriteProgressFirst, kKv220WriteProgressLast);
  ui_.SetProgress(0);
  for (int attempt = 0;; ++attempt) {
    // Checked ahead of the attempt limit, so a port that has stopped ends the write without the
    // failure message.
    if (!PortRunning()) return SetupResult::kNotWritten;
    if (attempt == kKv220WriteAttempts) {
      ui_.ShowMessage(kWriteFailedMessage);
      return SetupResult::kFailed;
    }
    if (WriteKv220FirstMessage()) break;
  }
  const std::array<std::string, 4> messages =
      FormatKv220Messages(kv220_, FormatTimeZoneText(TimeZoneOffset(kv220_.timeZoneOn)));
  for (int n = 2; n <= 4; ++n) {
    if (!SendBytes("at+cmgw=+" + std::to_string(n) + "\r", ">", 2)) return SetupResult::kNotWritten;
    Pause(100);
    ui_.StepProgress();
    // Messages count from 1 and the array from 0: n = 2 sends messages[1]. Ctrl-Z ends the text
    // that the ">" prompt asked for.
    if (!SendBytes(messages[static_cast<size_t>(n - 1)] + kCtrlZ, "OK", 2)) return SetupResult::kNotWritten;
    Pause(200);
    ui_.StepProgress();
  }
  // Starts the tracker's application again with the new configuration.
  if (!SendBytes("at^sjra=a:/run.jar\r", "OK", 2)) return SetupResult::kNotWritten;
  const int32_t type = kv220_.returnType == 0 ? kTrackerKv220Gprs : kTrackerKv220Sms;
  // Comes after the tracker has taken the new configuration, so a failure here reports kFailed
  // although the messages are already stored.
  if (!RegisterTracker(kv220_.identity, type, 0, "")) return SetupResult::kFailed;
  ui_.ShowMessage(kSetupOkMessage);
  ui_.CloseSetup();
  return SetupResult::kSetupOk;
}

}  // namespace norvane::device

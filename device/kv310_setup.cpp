// Reading and writing a KV-310 over USB. The tracker's firmware ends its
// answers with "p!" (the firmware version with ")"); commands are repeated
// generously because the firmware sits between the PC and the GSM module and
// drops commands while it is busy.
#include "device/at_replies.h"
#include "device/stored_messages.h"
#include "device/time_zone_offset.h"
#include "device/usb_setup.h"

namespace norvane::device {
namespace {

constexpr int kKv310ProgressLast = 13;
constexpr int kWakeUpSteps = 4;
constexpr int kSimQueryTries = 7;
constexpr int kFirmwareQueryTries = 5;
constexpr int kStoredListRetries = 30;   // further tries of at^smgl without a reply
constexpr int kStoredHeaderRetries = 10;  // further tries while the headers are missing
constexpr int kMessageResends = 11;       // resends of a message text without a reply
constexpr const char* kListStoredCommand = "at^smgl=\"STO UNSENT\"";
constexpr const char* kPrompt = "p!";

// The Ctrl-Z and line end after each message text.
constexpr const char* kMessageEnds[] = {"\x1a\r", "\x1a\r\n", "\x1a\r\n", "\x1a\r\n"};

// Clears the wait cursor on every way out of the reading.
class BusyCursor {
 public:
  explicit BusyCursor(DeviceSetupUi& ui) : ui_(ui) { ui_.SetBusy(true); }
  ~BusyCursor() { ui_.SetBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  DeviceSetupUi& ui_;
};

}  // namespace

// Each pass of the loop is one full attempt at the dialogue. An accepted SIM PIN closes the port
// and starts another pass from the beginning, which is why pinRestarts is declared outside the
// loop: it must outlive a pass.
SetupResult UsbSetup::ReadKv310() {
  int pinRestarts = 0;
  kv310_.identity.simPin.clear();
  lastKv310Port_ = comPort_;
  const auto noDevice = [this] {
    ui_.ShowMessage(kNoDeviceMessage);
    DiscardPort();
    ui_.SetProgress(0);
    return SetupResult::kFailed;
  };
  for (;;) {
    ui_.SetProgressRange(0, kKv310ProgressLast);
    ui_.SetProgress(0);
    Pause(1000);
    // With the port already running, the whole reading is skipped and the sheet opens on what
    // kv310_ holds.
    if (PortRunning()) return WriteKv310();
    ui_.StepProgress();
    if (!OpenPort()) return noDevice();
    Pause(500);
    SendCommand("2", kPrompt, 6);  // wakes the firmware's PC mode; its answer does not matter
    Pause(500);
    for (int i = 0; i < kWakeUpSteps; ++i) {
      ui_.StepProgress();
      Pause(500);
    }
    // Text mode is tried twice with a long pause between. If both fail, the answer to "2" decides
    // whether a tracker is there at all, and the last at+cmgf=1 goes out without its result being
    // looked at.
    if (!SendCommand("at+cmgf=1", kPrompt, 2)) {
      Pause(3000);
      if (!SendCommand("at+cmgf=1", kPrompt, 5)) {
        if (!SendCommand("2", kPrompt, 6)) return noDevice();
        SendCommand("at+cmgf=1", kPrompt, 5);
      }
    }

    // Lives until this pass ends, so the continue below clears the cursor as the returns do. It is
    // still set while ReadKv310Messages runs, because that call finishes before the destructor.
    BusyCursor busy(ui_);
    ui_.StepProgress();
    Pause(200);
    bool simAnswered = false;
    for (int i = 0; i < kSimQueryTries && !simAnswered; ++i) simAnswered = SendCommand("at+cpin?", kPrompt, 2);
    if (!simAnswered) {
      ui_.ShowMessage(kSimNotFoundMessage);
      DiscardPort();
      return SetupResult::kFailed;
    }
    const SimState sim = CheckSim(TrackerModel::kKv310, pinRestarts);
    if (sim == SimState::kPinRejected) {
      ui_.ShowMessage(kSimPinErrorMessage);
      DiscardPort();
      return SetupResult::kFailed;
    }
    if (sim == SimState::kPinAccepted) {
      ui_.SetProgress(0);
      ui_.ShowMessage(kSimPinCorrectMessage);
      Pause(1000);
      DiscardPort();
      Pause(1000);
      continue;
    }

    ui_.StepProgress();
    bool firmwareAnswered = false;
    for (int i = 0; i < kFirmwareQueryTries && !firmwareAnswered; ++i) {
      Pause(100);
      firmwareAnswered = SendCommand("kv+fwv", ")", 3);
    }
    if (!firmwareAnswered) return noDevice();
    Pause(50);
    // A reply without a recognisable version is no failure; the version held before simply stays.
    if (std::optional<std::string> version = FirmwareVersionOf(Reply())) kv310_.identity.firmwareVersion = *version;

    ui_.StepProgress();
    Pause(100);
    bool haveImei = false;
    for (int i = 0; i < kKv310ImeiAttempts && !haveImei; ++i) {
      if (SendCommand("at+gsn", kPrompt, 2)) {
        Pause(50);
        if (std::optional<std::string> imei = Kv310ImeiOf(Reply())) {
          kv310_.identity.imei = *imei;
          // The loop condition ends the loop here; continue only skips the at+cmgf=1 that prepares
          // another try.
          haveImei = true;
          continue;
        }
      }
      SendCommand("at+cmgf=1", kPrompt, 2);
    }
    if (!haveImei) {
      ui_.ShowMessage(kNoImeiMessage);
      DiscardPort();
      return SetupResult::kFailed;
    }
    LookUpTracker(kv310_.identity, true);
    ui_.StepProgress();
    return ReadKv310Messages();
  }
}

// Both kinds of retry share one counter, so listings that got no reply also use up the tries left
// for missing headers. Giving up on the messages still opens the sheet through WriteKv310; only a
// tracker that no longer answers "2" ends the reading without it.
SetupResult UsbSetup::ReadKv310Messages() {
  int counter = 0;
  std::optional<std::array<std::string, 4>> messages;
  for (;;) {
    if (!SendCommand("at+cmgf=1", kPrompt, 2)) {
      Pause(2000);
      if (!SendCommand("2", kPrompt, 6)) {
        ui_.ShowMessage(kNoDeviceMessage);
        DiscardPort();
        ui_.SetProgress(0);
        return SetupResult::kFailed;
      }
    }
    Pause(200);
    ui_.StepProgress();
    Pause(1000);
    if (!SendCommand(kListStoredCommand, kPrompt, 2)) {
      // Counter values 0 to 30 go round again, so the 32nd unanswered listing is the one that
      // shows the message.
      if (counter++ <= kStoredListRetries) continue;
      ui_.ShowMessage(kSettingErrorMessage);
      break;
    }
    Pause(100);
    messages = FindStoredMessages(Reply());
    if (messages) {
      ParseKv310Messages(*messages, kv310_, [this] { ui_.StepProgress(); });
      break;
    }
    if (counter <= kStoredHeaderRetries) {
      Pause(2000);
      ++counter;
      continue;
    }
    ui_.ShowMessage(kSettingErrorMessage);
    break;
  }
  // The port is discarded only after WriteKv310 returns, since the writing needs it open.
  const SetupResult written = WriteKv310();
  DiscardPort();
  return written;
}

// Sends the text at most 12 times, the first send plus 11 resends, and stops at the first "p!".
void UsbSetup::SendKv310Message(const std::string& text) {
  for (int i = 0; i <= kMessageResends; ++i) {
    if (SendCommand(text, kPrompt, 2)) return;
    Pause(100);
  }
}

// Nothing is sent before the sheet is accepted, so Cancel leaves the tracker's messages as they
// were. The texts are formatted after the sheet closes, because they must carry the edited values
// and the sheet's time zone choice.
SetupResult UsbSetup::WriteKv310() {
  // Defaults go in only when message +1 was not taken; otherwise they would overwrite the parking,
  // sleep and sensitivity values just read.
  if (!kv310_.firstMessageRead) ApplyKv310Defaults(kv310_);
  PrepareKv310Sheet(kv310_);
  if (!ui_.EditKv310(kv310_)) return SetupResult::kNotWritten;
  const std::array<std::string, 4> messages =
      FormatKv310Messages(kv310_, FormatTimeZoneText(TimeZoneOffset(kv310_.timeZoneOn)));
  ui_.SetProgressRange(0, kKv310ProgressLast);
  ui_.SetProgress(0);
  // The port may have gone while the sheet was open, so it is tested again before the first
  // deletion.
  if (!PortRunning()) return SetupResult::kNotWritten;
  // at+cmgw stores a further message rather than replacing one, so the old ones at indexes 1 to 4
  // are deleted first.
  for (int n = 1; n <= 4; ++n) {
    SendCommand("at+cmgd=" + std::to_string(n), kPrompt, 2);
    ui_.StepProgress();
    Pause(200);
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string number = "+" + std::to_string(n);
    if (n == 1) {
      SendCommand("at+cmgf=1", kPrompt, 1);
      Pause(200);
    } else if (n == 3) {
      SendCommand("at+cmgf=1", kPrompt, 1);
    }
    // The wait is for the number itself, not "p!": the command is complete only once the text and
    // its Ctrl-Z have followed.
    SendCommand("at+cmgw=\"" + number + "\"", number, 2);
    if (n == 1) ui_.StepProgress();
    SendKv310Message(messages[static_cast<size_t>(n - 1)] + kMessageEnds[n - 1]);
    ui_.StepProgress();
    Pause(200);
    if (n == 1) ui_.StepProgress();
  }
  SendCommand("at+cmgf=1", kPrompt, 2);
  // The messages have already been sent at this point, so a failed registration does not undo
  // them; it leaves the setup open and reports kFailed.
  if (!RegisterTracker(kv310_.identity, kTrackerKv310, kv310_.smsDefaultReturnOn, kv310_.smsDefaultNumber)) {
    return SetupResult::kFailed;
  }
  ui_.ShowMessage(kSetupOkMessage);
  ui_.CloseSetup();
  return SetupResult::kSetupOk;
}

}  // namespace norvane::device

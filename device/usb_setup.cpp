// The parts of the USB setup both models share: the port of one attempt, the
// reply buffer, commands, the SIM PIN prompt and the registry update.
#include "device/usb_setup.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "device/at_replies.h"
#include "device/time_zone_offset.h"

namespace norvane::device {

// The local offset is a callable rather than a stored number, so each use works from the current
// time.
UsbSetup::UsbSetup(serial::LineOpener opener, DeviceSetupUi& ui, TrackerDirectory& directory, DevicePacing pacing)
    : opener_(std::move(opener)),
      ui_(ui),
      directory_(directory),
      pacing_(pacing),
      localOffset_([] { return LocalUtcOffsetMinutes(std::time(nullptr)); }) {}

// The port holds this object as its receiver, so it is released first, while the lock and the
// reply buffer that OnSerialByte uses still exist.
UsbSetup::~UsbSetup() { DiscardPort(); }

SetupResult UsbSetup::Run(TrackerModel model, unsigned comPort) {
  comPort_ = comPort;
  return model == TrackerModel::kKv220 ? ReadKv220() : ReadKv310();
}

void UsbSetup::OnSerialByte(uint8_t byte, unsigned /*port*/) {
  std::lock_guard lock(replyLock_);
  reply_[replyIndex_++] = static_cast<char>(byte);
  // After a wrap new bytes overwrite the oldest, and Reply returns only what lies before the
  // index.
  if (replyIndex_ > kReplyWrapIndex) replyIndex_ = 0;
}

bool UsbSetup::OpenPort() {
  // The port object is kept until DiscardPort, so a further call reopens the same one with its
  // wait pump already set.
  if (!port_) {
    port_ = std::make_unique<serial::SerialPort>(opener_);
    port_->SetWaitPump([this] { return ui_.Pump(); });
  }
  return port_->OpenPort(this, kSetupWriteBufferBytes, comPort_, kSetupBaud, 'N', 8, 1, serial::kEventRxChar) &&
         port_->StartEventThread();
}

bool UsbSetup::PortRunning() const { return port_ && port_->IsEventThreadRunning(); }

void UsbSetup::DiscardPort() { port_.reset(); }

bool UsbSetup::SendCommand(const std::string& command, const std::string& awaited, int timeoutSeconds) {
  return SendBytes(command + "\r", awaited, timeoutSeconds);
}

bool UsbSetup::SendBytes(const std::string& bytes, const std::string& awaited, int timeoutSeconds) {
  if (!port_) return false;
  {
    // Clearing first means Reply holds only what arrived after this command. The lock must be
    // released before the wait below, because OnSerialByte needs it to store the very answer being
    // awaited.
    std::lock_guard lock(replyLock_);
    std::memset(reply_, 0, sizeof reply_);
    replyIndex_ = 0;
  }
  return port_->SendAndWait(bytes, true, awaited, pacing_.Timeout(timeoutSeconds));
}

std::string UsbSetup::Reply() const {
  std::lock_guard lock(replyLock_);
  // Read as a NUL-terminated text, as the module never sends NUL in a reply.
  return std::string(reply_, ::strnlen(reply_, replyIndex_));
}

void UsbSetup::Pause(int ms) {
  pacing_.Pause(ms, [this] { return ui_.Pump(); });
}

// Judges the reply still in the buffer, so it must run before another command clears it. Any reply
// that is not a PIN request counts as ready. The caller owns pinRestarts and must keep it across
// restarts, or the limit has no effect.
UsbSetup::SimState UsbSetup::CheckSim(TrackerModel model, int& pinRestarts) {
  if (SimReplyOf(Reply()) != SimReply::kPinRequired) return SimState::kReady;
  // A module that keeps asking for the PIN it has just accepted would loop here for ever.
  if (pinRestarts >= kSimPinRestarts || !AskAndSendPin(model)) return SimState::kPinRejected;
  ++pinRestarts;
  return SimState::kPinAccepted;
}

bool UsbSetup::AskAndSendPin(TrackerModel model) {
  std::optional<std::string> entered = ui_.AskSimPin();
  // A dismissed prompt leaves the stored PIN as it was; only a malformed or refused one clears it.
  if (!entered) return false;
  const std::string pin = TrimText(*entered);
  std::string& storedPin = model == TrackerModel::kKv220 ? kv220_.identity.simPin : kv310_.identity.simPin;
  // The PIN goes into a command line: anything but digits could end the
  // command early and start another one.
  const bool digitsOnly = !pin.empty() && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digitsOnly || !SendCommand("at+cpin=\"" + pin + "\"", "OK", 4)) {
    storedPin.clear();
    return false;
  }
  storedPin = pin;
  // The KV-310 takes the PIN in a second command of its own. If that fails the result is false,
  // although the PIN the module accepted stays stored.
  if (model == TrackerModel::kKv310 && !SendCommand("kv+cpin=" + pin, "OK", 3)) return false;
  pinEntered_ = true;
  return true;
}

// Fills in what the directory knows for this IMEI. For an unknown tracker, clearUnknown decides
// whether the name and phone number already in the identity survive, while the prefix returns to
// the default either way.
void UsbSetup::LookUpTracker(TrackerIdentity& identity, bool clearUnknown) {
  if (const std::optional<TrackerRecord> known = directory_.FindByImei(identity.imei)) {
    identity.trackerName = known->name;
    identity.phoneNumber = known->phone;
    identity.prefix = known->prefix;
    return;
  }
  if (clearUnknown) {
    identity.trackerName.clear();
    identity.phoneNumber.clear();
  }
  identity.prefix = kDefaultCountryPrefix;
}

bool UsbSetup::RegisterTracker(const TrackerIdentity& identity, int32_t trackerType, int32_t enableDefault,
                               const std::string& defaultNumber) {
  TrackerRecord tracker;
  tracker.imei = identity.imei;
  tracker.name = identity.trackerName;
  tracker.prefix = identity.prefix;
  tracker.phone = identity.phoneNumber;
  tracker.enableDefault = enableDefault;
  tracker.defaultNumber = defaultNumber;
  tracker.trackerType = trackerType;
  const RegistryOutcome outcome = directory_.Register(tracker);
  // The directory's message reaches the user only on failure; success is silent and left to the
  // caller to report.
  if (!outcome.ok) ui_.ShowMessage(outcome.message);
  return outcome.ok;
}

int UsbSetup::TimeZoneOffset(int timeZoneOn) const { return TimeZoneOffsetToWrite(timeZoneOn != 0, localOffset_()); }

}  // namespace norvane::device

#pragma once
// The tracker setup over USB: the AT dialogue that reads a KV-220 or KV-310
// (SIM state and PIN, IMEI, firmware version, the four stored configuration
// messages), hands the configuration to the editing sheet, writes it back and
// enters the tracker in the registry.
//
// One UsbSetup stands for one tracker setup dialog: the configuration records
// outlive its attempts (each press of Setup is one `Run`), the serial port
// lives for one attempt, except after a KV-220 that did not answer
// "at+cmgf=1", whose port stays open so that the next Run goes straight to
// writing.
//
// Thread contract: everything runs on the caller's (user-interface) thread;
// received bytes arrive on the port's event thread and are kept under a lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device/device_configuration.h"
#include "device/device_pacing.h"
#include "device/device_setup_ui.h"
#include "device/tracker_directory.h"
#include "serial/serial_port.h"

namespace norvane::device {

inline constexpr const char* kNoDeviceMessage = "NoKV-220/KV-310 found";
inline constexpr const char* kSimNotFoundMessage = "SIM Card is not found !";
inline constexpr const char* kSimPinErrorMessage = "SIM PIN error !";
inline constexpr const char* kSimPinCorrectMessage = "SIM PIN is correct, please continue to setup.. ";
inline constexpr const char* kSettingErrorMessage = "Setting error";
inline constexpr const char* kSetupOkMessage = "Setup OK";
inline constexpr const char* kSmsReturnNotice =
    "The return mode is set as SMS. You can send SMS command , but can't receive any message by Norvane, all the "
    "message is received by phone, press OK button to continue.";
inline constexpr const char* kGprsReturnNotice =
    "The return mode is set as GPRS. You can't send SMS command , but can receive message by Norvane , press OK "
    "button to continue.";
// Bounds of repetitions the dialogue would otherwise repeat for ever.
inline constexpr const char* kNoImeiMessage =
    "The tracker did not report its IMEI; check the USB cable and press Setup again.";
inline constexpr const char* kWriteFailedMessage =
    "The tracker did not take its configuration; check the USB cable and press Setup again.";
inline constexpr int kKv310ImeiAttempts = 10;
inline constexpr int kKv220WriteAttempts = 5;
inline constexpr int kSimPinRestarts = 3;

inline constexpr const char* kDefaultCountryPrefix = "+886";
inline constexpr size_t kReplyBufferBytes = 4096;
inline constexpr size_t kReplyWrapIndex = 2048;  // the append index starts again at 0 past this
inline constexpr size_t kSetupWriteBufferBytes = 512;
inline constexpr uint32_t kSetupBaud = 115200;

enum class SetupResult {
  kSetupOk,     // written and registered; "Setup OK" was shown
  kNotWritten,  // the sheet was cancelled, or the writing ended quietly
  kFailed,      // the attempt ended with a message; the user may press Setup again
};

class UsbSetup : private serial::SerialPortSink {
 public:
  UsbSetup(serial::LineOpener opener, DeviceSetupUi& ui, TrackerDirectory& directory, DevicePacing pacing = {});
  ~UsbSetup() override;
  UsbSetup(const UsbSetup&) = delete;
  UsbSetup& operator=(const UsbSetup&) = delete;

  // One press of Setup for `model` on COM port `comPort`.
  SetupResult Run(TrackerModel model, unsigned comPort);

  Kv220Configuration& kv220() { return kv220_; }
  Kv310Configuration& kv310() { return kv310_; }
  bool pinEntered() const { return pinEntered_; }
  // The COM port of the last KV-310 setup (kept in the setting "KVPort").
  unsigned lastKv310Port() const { return lastKv310Port_; }
  // Where the local offset from UTC (minutes east) comes from; the system's by default.
  void SetLocalOffsetSource(std::function<int()> source) { localOffset_ = std::move(source); }

 private:
  enum class SimState { kReady, kPinRejected, kPinAccepted };

  void OnSerialByte(uint8_t byte, unsigned port) override;

  bool OpenPort();
  bool PortRunning() const;
  void DiscardPort();
  bool SendCommand(const std::string& command, const std::string& awaited, int timeoutSeconds);
  bool SendBytes(const std::string& bytes, const std::string& awaited, int timeoutSeconds);
  std::string Reply() const;
  void Pause(int ms);
  SimState CheckSim(TrackerModel model, int& pinRestarts);
  bool AskAndSendPin(TrackerModel model);
  void LookUpTracker(TrackerIdentity& identity, bool clearUnknown);
  bool RegisterTracker(const TrackerIdentity& identity, int32_t trackerType, int32_t enableDefault,
                       const std::string& defaultNumber);
  int TimeZoneOffset(int timeZoneOn) const;

  SetupResult ReadKv220();
  SetupResult WriteKv220();
  bool WriteKv220FirstMessage();
  SetupResult ReadKv310();
  SetupResult ReadKv310Messages();
  SetupResult WriteKv310();
  void SendKv310Message(const std::string& text);

  serial::LineOpener opener_;
  DeviceSetupUi& ui_;
  TrackerDirectory& directory_;
  DevicePacing pacing_;
  std::function<int()> localOffset_;

  std::unique_ptr<serial::SerialPort> port_;
  unsigned comPort_ = 0;
  unsigned lastKv310Port_ = 0;
  bool pinEntered_ = false;

  mutable std::mutex replyLock_;  // reply buffer, filled on the port's event thread
  char reply_[kReplyBufferBytes] = {};
  size_t replyIndex_ = 0;

  Kv220Configuration kv220_;
  Kv310Configuration kv310_;
};

}  // namespace norvane::device

#pragma once
// Replaces the firmware of a KV-310 on USB: makes sure the tracker is a KV-310
// (it names itself to "kv+fwv"; a KV-220's module only answers "at"), asks the tracker's loader to take
// a download ("1", answered with a text containing "ort"), sends the file as a
// YMODEM batch, tells the tracker to start again ("2", answered with "sp!"),
// and reports the result as message boxes and a progress bar. The operator's
// Cancel is honoured until the file has gone; after that the tracker is
// restarting and is left to finish.
//
// Thread contract: Run blocks the calling thread (the dialog's) for the whole
// update; notices arrive on that thread. While the loader is asked, the wait
// pump keeps that thread's events flowing. Not reentrant.
#include <filesystem>
#include <functional>
#include <string>

#include "device/transfer/transfer_cancel.h"
#include "device/transfer/transfer_notices.h"
#include "device/transfer/ymodem_sender.h"
#include "serial/serial_port.h"

namespace norvane::transfer {

inline constexpr const char* kFirmwareDialogTitle = "Update KV-310 firmware";
inline constexpr const char* kFirmwareFileFilter = "KV310 Firmware(*.bin)|*.bin|";
inline constexpr const char* kPortBusyMessage = "COM Port is opened by another program !";
inline constexpr const char* kFirmwareFailedMessage = "Failed to update firmware.";
inline constexpr const char* kFirmwareCancelledMessage = "The firmware update was cancelled.";

inline constexpr const char* kWrongModelMessage =
    "The tracker on this port answers as a KV-220: this firmware update is for the KV-310 only.";
inline constexpr const char* kNoKv310Message = "No KV-310 answered on this port.";

// What the tracker can do after a failure, shown as the status beside the message.
inline constexpr const char* kNothingSentToTrackerAdvice = "Nothing was sent to the tracker.";
inline constexpr const char* kPortUnavailableAdvice =
    "Nothing was sent: the port cannot be opened. Check that no other program uses it and that the tracker is "
    "connected, then try again.";
inline constexpr const char* kSilentTrackerAdvice =
    "Nothing was sent. Check the cable and that the tracker is switched on. If its loader is waiting after a "
    "failed update (it does not answer then), start again and send anyway.";
inline constexpr const char* kNothingSentAdvice =
    "Nothing was sent: the tracker's loader did not answer. Check that no other program uses the port and "
    "that the tracker is connected and switched on, then try again.";
inline constexpr const char* kLoaderWaitingAdvice =
    "The tracker's loader is waiting for the firmware: start the update again without unplugging the tracker, "
    "and send anyway when it does not answer as a KV-310.";
inline constexpr const char* kFileUnreadableAdvice =
    "The firmware file cannot be read: choose another one. The tracker's loader is waiting for it.";

inline constexpr const char* kModelQuery = "kv+fwv\r";  // a KV-310 answers "KV-310 V2.07 (2012/05/21)"
inline constexpr const char* kModelQueryEnd = ")";
inline constexpr const char* kModuleQuery = "at\r";     // a KV-220's GSM module answers "OK"
inline constexpr const char* kModuleReply = "OK";
inline constexpr const char* kLoaderRequest = "1\r";
inline constexpr const char* kLoaderReady = "ort";
inline constexpr const char* kRestartRequest = "2\r";
inline constexpr const char* kRestartReply = "sp!";
inline constexpr uint32_t kFirmwareBaud = 115200;
inline constexpr size_t kFirmwareWriteBufferBytes = 512;

// "Update %s firmware OK !" with the file's name (no folders).
std::string FirmwareOkMessage(const std::filesystem::path& file);

// Every pause and wait of the update. The defaults are the product's: the
// loader needs its pauses to switch modes; tests shrink them.
struct FirmwareTimings {
  int modelReplyMs = 3000;     // for each answer of the model check
  int loaderReplyMs = 2000;    // for "ort"
  int afterLoaderMs = 2000;    // before the transfer begins (its port is open meanwhile)
  int startTimeoutMs = 30000;  // for the loader's first YMODEM start character
  int afterTransferMs = 2000;  // before the restart request
  int restartReplyMs = 4000;   // for "sp!"
  int afterRestartMs = 1000;
  int sourcePauseMs = 50;      // per piece of the file
  YmodemTimeouts ymodem;
};

class FirmwareUpdate {
 public:
  // `opener` turns the COM port number into an open line (the setting
  // "COMDEVICE", or a device the user named).
  FirmwareUpdate(serial::LineOpener opener, TransferNotices& notices, FirmwareTimings timings = {});

  // Runs while waiting for the loader's replies; see SerialPort::SetWaitPump.
  void SetWaitPump(std::function<bool()> pump) { pump_ = std::move(pump); }
  // Asked when nothing answers the model check (a loader left waiting by a
  // failed update does not): true sends anyway. Without it, nothing is sent.
  void SetSendToSilentTracker(std::function<bool()> decide) { sendToSilentTracker_ = std::move(decide); }
  // The operator's Cancel; may be requested from another thread while Run runs.
  void SetCancel(const TransferCancel* cancel) { cancel_ = cancel; }

  // Sends `file` to the tracker on COM port `port`. True on success, after
  // "Update ... OK !" was shown; false after the failure message, with what
  // the tracker can do now as the status.
  bool Run(const std::filesystem::path& file, unsigned port);

 private:
  enum class Outcome { kSent, kLinkFailed, kFileUnreadable, kCancelled };
  enum class Model { kKv310, kKv220, kNoAnswer, kPortUnavailable };
  Model CheckModel(unsigned port);
  bool AskLoader(unsigned port, const char* request, const char* reply, int replyMs);
  // The wait pump of the text exchanges: ends a wait once Cancel is asked.
  bool PumpUnlessCancelled();
  bool CancelRequested() const { return cancel_ && cancel_->requested(); }
  Outcome Transfer(const std::filesystem::path& file, unsigned port);
  // Shows `advice` as the status, then the failure message.
  bool Fail(const char* message, const char* advice);

  serial::LineOpener opener_;
  TransferNotices& notices_;
  FirmwareTimings timings_;
  std::function<bool()> pump_;
  std::function<bool()> sendToSilentTracker_;
  const TransferCancel* cancel_ = nullptr;
};

}  // namespace norvane::transfer

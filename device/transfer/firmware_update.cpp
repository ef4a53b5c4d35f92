#include "device/transfer/firmware_update.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/transfer/blocking_port_link.h"
#include "device/transfer/file_transfer_source.h"
#include "device/transfer/transfer_progress.h"
#include "device/transfer/ymodem_block.h"
#include "serial/blocking_serial_port.h"
#include "serial/serial_line.h"

namespace norvane::transfer {
namespace {

constexpr int kBusyPortRetryMs = 5;
// How often the loader's pause looks whether the operator cancelled.
constexpr int kCancelPollMs = 20;

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The loader's text replies matter only through SendAndWait's match.
class IgnoreBytes : public serial::SerialPortSink {
 public:
  void OnSerialByte(uint8_t, unsigned) override {}
};

// The model check reads the tracker's answer itself.
class CollectBytes : public serial::SerialPortSink {
 public:
  void OnSerialByte(uint8_t byte, unsigned) override {
    std::lock_guard hold(lock_);
    text_ += static_cast<char>(byte);
  }
  std::string Text() {
    std::lock_guard hold(lock_);
    return text_;
  }

 private:
  std::mutex lock_;
  std::string text_;
};

}  // namespace

std::string FirmwareOkMessage(const std::filesystem::path& file) {
  return "Update " + file.filename().string() + " firmware OK !";
}

FirmwareUpdate::FirmwareUpdate(serial::LineOpener opener, TransferNotices& notices, FirmwareTimings timings)
    : opener_(std::move(opener)), notices_(notices), timings_(timings) {}

bool FirmwareUpdate::Fail(const char* message, const char* advice) {
  notices_.Status(advice);
  notices_.Message(message);
  return false;
}

FirmwareUpdate::Model FirmwareUpdate::CheckModel(unsigned port) {
  CollectBytes sink;
  serial::SerialPort text(opener_);
  text.SetWaitPump([this] { return PumpUnlessCancelled(); });
  if (!text.OpenPort(&sink, kFirmwareWriteBufferBytes, port, kFirmwareBaud, 'N', 8, 1, serial::kEventRxChar) ||
      !text.StartEventThread()) {
    return Model::kPortUnavailable;
  }
  const auto wait = std::chrono::milliseconds(timings_.modelReplyMs);
  if (text.SendAndWait(kModelQuery, true, kModelQueryEnd, wait) && sink.Text().find("KV-310") != std::string::npos) {
    return Model::kKv310;
  }
  return text.SendAndWait(kModuleQuery, true, kModuleReply, wait) ? Model::kKv220 : Model::kNoAnswer;
}

bool FirmwareUpdate::AskLoader(unsigned port, const char* request, const char* reply, int replyMs) {
  IgnoreBytes sink;
  serial::SerialPort text(opener_);
  text.SetWaitPump([this] { return PumpUnlessCancelled(); });
  if (!text.OpenPort(&sink, kFirmwareWriteBufferBytes, port, kFirmwareBaud, 'N', 8, 1, serial::kEventRxChar)) {
    return false;
  }
  if (!text.StartEventThread()) return false;
  return text.SendAndWait(request, true, reply, std::chrono::milliseconds(replyMs));
}

bool FirmwareUpdate::PumpUnlessCancelled() {
  if (CancelRequested()) return false;
  return !pump_ || pump_();
}

FirmwareUpdate::Outcome FirmwareUpdate::Transfer(const std::filesystem::path& file, unsigned port) {
  // Open and purged at the start of the loader's pause, not after it, so that
  // the start character its receiver sends meanwhile is kept: it may not come
  // again for seconds.
  const auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timings_.afterLoaderMs);
  serial::OpenedLine opened = opener_(port);
  // The port was let go of a moment ago, and another holder may still let go
  // of it a moment later (a process being started holds a copy of every
  // descriptor until it runs its program): busy is tried again within the pause.
  while (!opened.line && opened.error == serial::LineError::kAccessDenied &&
         std::chrono::steady_clock::now() < pauseEnd) {
    Pause(kBusyPortRetryMs);
    opened = opener_(port);
  }
  if (!opened.line) return Outcome::kLinkFailed;
  serial::BlockingSerialPort blocking(std::move(opened.line));
  if (blocking.Configure(kFirmwareBaud) != serial::kPortOk) return Outcome::kLinkFailed;
  while (std::chrono::steady_clock::now() < pauseEnd) {
    if (CancelRequested()) return Outcome::kCancelled;
    std::this_thread::sleep_until(std::min(pauseEnd, std::chrono::steady_clock::now() +
                                                         std::chrono::milliseconds(kCancelPollMs)));
  }

  if (file.empty()) return Outcome::kFileUnreadable;
  // Measured from the first piece, not from Open: the wait for the loader's
  // start character is no part of the rate.
  std::optional<TransferMeter> meter;
  FileTransferSource source(
      [this, &meter](uint64_t bytesSoFar, uint64_t size) {
        if (!meter) meter.emplace(size);
        const TransferProgress progress = meter->Update(bytesSoFar);
        notices_.Progress(progress, FormatTransferStatus(bytesSoFar, size, progress.Percent()));
      },
      timings_.sourcePauseMs);
  if (!source.Open(file)) return Outcome::kFileUnreadable;

  // The file and the port close on the way out, whatever the outcome.
  BlockingPortLink link(blocking);
  YmodemSender sender(link, timings_.ymodem);
  sender.SetCancel(cancel_);
  switch (sender.Send(HeaderFileName(file.string()), source.size(), source, timings_.startTimeoutMs)) {
    case kYmodemOk: return Outcome::kSent;
    case kYmodemSourceFailed: return Outcome::kFileUnreadable;
    case kYmodemCancelledBySender: return Outcome::kCancelled;
    default: return Outcome::kLinkFailed;
  }
}

bool FirmwareUpdate::Run(const std::filesystem::path& file, unsigned port) {
  const Model model = CheckModel(port);
  if (CancelRequested()) return Fail(kFirmwareCancelledMessage, kNothingSentToTrackerAdvice);
  switch (model) {
    case Model::kKv310: break;
    case Model::kPortUnavailable: return Fail(kPortBusyMessage, kPortUnavailableAdvice);
    case Model::kKv220: return Fail(kWrongModelMessage, kNothingSentToTrackerAdvice);
    case Model::kNoAnswer:
      if (!sendToSilentTracker_ || !sendToSilentTracker_()) return Fail(kNoKv310Message, kSilentTrackerAdvice);
      break;
  }
  notices_.Progress(TransferProgress{}, "");
  if (!AskLoader(port, kLoaderRequest, kLoaderReady, timings_.loaderReplyMs)) {
    if (CancelRequested()) return Fail(kFirmwareCancelledMessage, kNothingSentToTrackerAdvice);
    return Fail(kPortBusyMessage, kNothingSentAdvice);
  }

  switch (Transfer(file, port)) {
    case Outcome::kSent: break;
    case Outcome::kFileUnreadable: return Fail(kFirmwareFailedMessage, kFileUnreadableAdvice);
    case Outcome::kLinkFailed: return Fail(kFirmwareFailedMessage, kLoaderWaitingAdvice);
    case Outcome::kCancelled: return Fail(kFirmwareCancelledMessage, kLoaderWaitingAdvice);
  }

  Pause(timings_.afterTransferMs);
  // The tracker restarts whether or not its answer gets through.
  AskLoader(port, kRestartRequest, kRestartReply, timings_.restartReplyMs);
  Pause(timings_.afterRestartMs);

  notices_.Message(FirmwareOkMessage(file));
  return true;
}

}  // namespace norvane::transfer

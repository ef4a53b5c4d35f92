#pragma once
// The event-driven serial port used for the AT dialogue with a tracker's GSM
// module: an event thread forwards every received byte to the owner (a
// SerialPortSink) and writes on request, and `SendAndWait` sends a command and
// waits, keeping the caller's event loop alive, until an expected reply shows
// up in the received bytes.
//
// Thread contract: OpenPort, StartEventThread, SendAndWait, the setters and
// destruction belong to one owner thread (the user interface); the sink is
// called on the event thread. Only one SendAndWait is outstanding at a time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/serial_line.h"
#include "serial/serial_port_sink.h"

namespace norvane::serial {

inline constexpr size_t kMatchWindowBytes = 512;
inline constexpr size_t kExpectedReplyMaxChars = 79;  // the 80-byte field less its terminator
inline constexpr int kWaitPumpIntervalMs = 10;        // how often the caller's loop is pumped while waiting
inline constexpr size_t kReceiveBlockBytes = 512;    // bytes taken from the line per read
inline constexpr int kWriteTimeoutMs = 1000;          // a write that cannot drain within this is dropped

// Opens the line of a COM port number; the product maps numbers to tty devices.
using LineOpener = std::function<OpenedLine(unsigned port)>;

// Opens COM ports 1 to 99 as tty devices through `deviceTemplate` (the setting "COMDEVICE").
LineOpener TermiosLineOpener(std::string deviceTemplate);

class SerialPort {
 public:
  explicit SerialPort(LineOpener opener);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // (Re)opens and configures the port, stopping a running event thread first.
  // False only when the port cannot be opened; settings the device refuses
  // are passed to the error hook and the port stays open as it is.
  bool OpenPort(SerialPortSink* owner, size_t writeBufferSize, unsigned port, uint32_t baud, char parity,
                int dataBits, int stopBits, uint32_t eventMask);
  // False when the thread cannot be created or the port is not open.
  bool StartEventThread();
  bool IsEventThreadRunning() const { return alive_.load(); }

  // Hands `data` to the event thread for writing. With `wait`, waits up to
  // `timeout` for `expected` to appear in the bytes received from then on and
  // returns whether it did; false at once when `expected` is longer than
  // kExpectedReplyMaxChars or `data` does not fit the write buffer, and false
  // when the wait pump reports that the application is quitting.
  bool SendAndWait(std::string_view data, bool wait, std::string_view expected, std::chrono::milliseconds timeout);

  // Called every kWaitPumpIntervalMs while SendAndWait waits, on the caller's
  // thread: runs the caller's pending events and returns false once the
  // application is quitting (the pump keeps the quit request for it).
  void SetWaitPump(std::function<bool()> pump) { pump_ = std::move(pump); }
  // Receives the name of a failing system call; nothing is shown to the user.
  void SetErrorHook(std::function<void(std::string_view call)> hook) { errorHook_ = std::move(hook); }

  unsigned port() const { return port_; }

 private:
  void StopEventThread();
  void EventLoop();
  void Receive();
  void Write();
  void Match(uint8_t byte);
  void ReportError(std::string_view call);

  LineOpener opener_;
  std::function<bool()> pump_;
  std::function<void(std::string_view)> errorHook_;

  std::mutex portLock_;  // every use of line_ by the event thread, and (re)opening
  std::unique_ptr<SerialLine> line_;
  std::thread thread_;
  std::atomic<bool> alive_{false};
  std::atomic<bool> shutdown_{false};
  std::atomic<bool> writeRequested_{false};

  SerialPortSink* owner_ = nullptr;
  unsigned port_ = 0;
  uint32_t eventMask_ = 0;

  std::mutex writeLock_;  // the write buffer, between the caller and the event thread
  std::vector<uint8_t> writeBuffer_;
  size_t writeLength_ = 0;

  std::mutex matchLock_;  // match window, expected reply, waiting flag and reply event
  std::condition_variable replyEvent_;
  bool replied_ = false;
  bool waiting_ = false;
  std::string expected_;
  uint8_t matchWindow_[kMatchWindowBytes] = {};
  size_t matchCount_ = 0;
};

}  // namespace norvane::serial

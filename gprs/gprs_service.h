#pragma once
// Start and stop of the whole GPRS service: named index, business pool, IO pool,
// lock factory and server, in the order that lets each stop cleanly.
//
// Thread contract: Start/Stop/IsRunning on one owner thread (the window thread
// or the server's main thread).
#include <cstdint>
#include <memory>
#include <string>

#include "gprs/gprs_business_handler.h"

namespace norvane::gprs {

class CNamedIndex;
class CXThreadPool;
class GprsServer;
class CSharedCriticalSection;

inline constexpr const char* kPortInUseMessage =
    "IP address or port is in use, Please make sure they are not used by other program.";

// Raises the soft descriptor limit to the hard limit (or, when that is
// unlimited, to the kernel's fs.nr_open): every tracker connection is a
// descriptor, and a site with 100,000 trackers needs them all. Returns the
// limit now in force. Only root or the service manager raises the hard limit.
uint64_t RaiseDescriptorLimit();

class GprsService {
 public:
  GprsService();
  ~GprsService();
  GprsService(const GprsService&) = delete;
  GprsService& operator=(const GprsService&) = delete;

  // Stops a running service first. False when the port cannot be bound; then
  // ErrorText() is kPortInUseMessage and the service is stopped.
  bool Start(uint16_t port, GprsBusinessHandler* handler, uint32_t address = 0);
  void Stop();
  bool IsRunning() const { return running_; }
  uint16_t Port() const;  // the bound port (useful when 0 was asked for)
  const std::string& ErrorText() const { return errorText_; }
  // The server's user-data slot of each connection's ConnectionData.
  size_t ConnectionDataSlot() const;
  // Receive-sized buffers handed out now: receives under way, unfinished
  // messages, long messages and answers on their way. Idle connections hold none.
  size_t BuffersInUse() const;

 private:
  class IoPool;
  std::unique_ptr<CNamedIndex> index_;
  std::unique_ptr<CXThreadPool> businessPool_;
  std::unique_ptr<IoPool> ioPool_;
  std::unique_ptr<CSharedCriticalSection> locks_;
  std::unique_ptr<GprsServer> server_;
  bool running_ = false;
  std::string errorText_;
};

}  // namespace norvane::gprs

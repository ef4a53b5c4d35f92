#pragma once
// The business pool: moves every connection event and every framed message off
// the IO threads onto 5 to 10 worker threads, which hand them to the tracker
// protocol through a GprsBusinessHandler.
//
// Thread contract: DoDispatch on any thread (IO threads, the accept thread);
// Start/WaitForShutdownToComplete on the service owner's thread.
#include <atomic>
#include <cstdint>

#include "gprs/gprs_business_handler.h"
#include "gprs/named_index.h"
#include "gprs/thread_pool.h"

namespace norvane::gprs {

// Business events: the byte count of a dispatched item.
enum BusinessEvent : uint32_t {
  kConnectionEstablished = 0,
  kConnectionClosing = 1,
  kMessageReceived = 2,
  kConnectionClosed = 3,
};

class CXThreadPool : public CThreadPool {
 public:
  static constexpr Sizing kSizing{5, 5, 10, 5, 5000, 100, 10000};

  // `handler` may be null (no user interface yet): connections are then served
  // and closed, and messages are dropped.
  CXThreadPool(CNamedIndex& index, GprsBusinessHandler* handler, const Sizing& sizing = kSizing);
  ~CXThreadPool() override;

  // A null buffer is accepted only for the closing and closed events.
  void DoDispatch(CSocketServer::Socket* socket, CIOBuffer* buffer, BusinessEvent event);
  size_t PerConnectionDataIndex() const { return slot_; }
  // From now on messages are dropped unhandled: the service is stopping, no
  // connection can be answered any more, and the stop must not wait for them.
  void DropMessages() { droppingMessages_.store(true); }
  bool DroppingMessages() const { return droppingMessages_.load(); }
  GprsBusinessHandler* Handler() const { return handler_; }

 protected:
  void OnThreadStarted() override;
  void OnThreadInitialised() override;
  void OnProcessingStarted() override;
  void OnReceivedMessage() override;
  void OnProcessingStopped() override;
  void OnThreadStopped() override;
  WorkerThread* CreateWorkerThread(CIOCompletionPort& workPort, CEvent& dispatchComplete) override;

 private:
  size_t slot_;
  GprsBusinessHandler* handler_;
  std::atomic<bool> droppingMessages_{false};
};

}  // namespace norvane::gprs

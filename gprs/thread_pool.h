#pragma once
// A self-sizing pool of worker threads. Dispatch() hands a work item straight
// to the workers' port while a worker is idle for it; otherwise it posts the
// item to the pool thread, which hands it to the workers' port and waits until
// a worker takes it; when none does within the dispatch time-out while all are
// busy, one more worker is started (up to the maximum). Every maintenance period, idle workers beyond
// the allowed number of dormant ones are stopped (down to the minimum).
// A thread that hands over runs of items holds them (HeldDispatches) and
// passes each run as one item: one hand-over and one wake-up per run.
//
// Thread contract: Dispatch on any thread; Start/WaitForShutdownToComplete on the
// owner's thread. Notifications run on the pool thread or on worker threads.
#include <atomic>
#include <cstdint>
#include <vector>

#include "gprs/critical_section.h"
#include "gprs/event.h"
#include "gprs/io_completion_port.h"
#include "gprs/thread.h"

namespace norvane::gprs {

class CThreadPool : public CThread {
 public:
  class WorkerThread;

  // One dispatched item.
  struct Item {
    uintptr_t key;
    uint32_t bytes;
    void* overlapped;
  };

  // While one is open on a thread, what that thread dispatches to any pool is
  // held, and each pool's items go to its workers together when it closes:
  // one worker handles them in order, woken once. An IO worker opens one
  // around each batch of completions it takes. Scopes nest; the outermost
  // hands over.
  class HeldDispatches {
   public:
    HeldDispatches();
    ~HeldDispatches();
    HeldDispatches(const HeldDispatches&) = delete;
    HeldDispatches& operator=(const HeldDispatches&) = delete;
  };

  struct Sizing {
    uint32_t initialThreads;
    uint32_t minThreads;
    uint32_t maxThreads;
    uint32_t maxDormantThreads;
    uint32_t maintenancePeriodMs;
    uint32_t dispatchTimeoutMs;
    uint32_t maxThreadsDispatchTimeoutMs;  // added to the dispatch time-out when all threads are busy
  };

  explicit CThreadPool(const Sizing& sizing);
  ~CThreadPool() override;

  // Throws "0 is an invalid value for completionKey": key 0 is the workers' stop item.
  // Held while a HeldDispatches scope is open on this thread.
  void Dispatch(uintptr_t completionKey, uint32_t bytes, void* overlapped);
  // Also wakes the pool thread, which may be waiting a whole maintenance period.
  void InitiateShutdown() {
    shuttingDown_.store(true);
    shutdown_.Set();
    dispatchPort_.PostStatus(0, 0, nullptr);
  }
  // Waits for the pool to end. Threads cannot be killed on this platform: with
  // `force`, an overrun is reported and the wait goes on.
  void WaitForShutdownToComplete(uint32_t timeoutMs = CEvent::kInfinite, bool force = false);

  int32_t ThreadCount() const { return threadCount_.load(); }
  int32_t ActiveThreadCount() const { return activeThreads_.load(); }

 protected:
  int Run() override;

  virtual void OnThreadStarted() {}
  virtual void OnThreadInitialised() {}
  virtual void OnProcessingStarted() {}
  virtual void OnReceivedMessage() {}
  virtual void OnProcessingStopped() {}
  virtual void OnThreadStopped() {}
  virtual WorkerThread* CreateWorkerThread(CIOCompletionPort& workPort, CEvent& dispatchComplete) = 0;

 private:
  friend class WorkerThread;
  // Items held on one thread, handed over as one; its key is its address.
  struct ItemRun {
    std::vector<Item> items;
  };
  // The overlapped pointer that marks an ItemRun.
  static void* ItemRunMark();
  // Dispatch without holding.
  void HandOver(uintptr_t key, uint32_t bytes, void* overlapped);
  void HandOverHeld(std::vector<Item>& items);
  void StartWorkerThread();
  void HandleDispatch(uintptr_t key, uint32_t bytes, void* overlapped);
  // Counts one more item queued for the workers when an idle worker is left for it.
  bool ReserveIdleWorker();
  void HandleDormantThreads();
  void WorkerEnded(WorkerThread* worker);

  const Sizing sizing_;
  CEvent shutdown_;
  std::atomic<bool> shuttingDown_{false};  // shutdown_ without its lock, for every dispatch
  CEvent dispatchComplete_;
  CEvent noThreads_;
  CCriticalSection lock_;
  CIOCompletionPort workPort_;
  CIOCompletionPort dispatchPort_;
  std::atomic<int32_t> threadCount_{0};
  std::atomic<int32_t> initialisedThreads_{0};
  std::atomic<int32_t> activeThreads_{0};
  std::atomic<int32_t> queuedItems_{0};  // handed to the workers' port, not yet taken
  WorkerThread* workers_ = nullptr;
};

class CThreadPool::WorkerThread : public CThread {
 public:
  WorkerThread(CIOCompletionPort& workPort, CEvent& dispatchComplete, CThreadPool& pool)
      : CThread("nv-business"), workPort_(workPort), dispatchComplete_(dispatchComplete), pool_(pool) {}

 protected:
  int Run() override;
  virtual bool Initialise() { return true; }
  virtual void Process(uintptr_t completionKey, uint32_t bytes, void* overlapped) = 0;
  virtual void Shutdown() {}

 private:
  void ProcessItem(uintptr_t key, uint32_t bytes, void* overlapped);

  friend class CThreadPool;
  CIOCompletionPort& workPort_;
  CEvent& dispatchComplete_;
  CThreadPool& pool_;
  WorkerThread* next_ = nullptr;
  WorkerThread* prev_ = nullptr;
};

}  // namespace norvane::gprs

#include "gprs/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>

#include "gprs/gprs_exception.h"
#include "gprs/trace_sink.h"

namespace norvane::gprs {
namespace {
// What a thread holds while a HeldDispatches scope is open: the items for each
// pool it dispatched to, in order.
struct HeldItems {
  CThreadPool* pool;
  std::vector<CThreadPool::Item> items;
};
thread_local int heldDepth = 0;
thread_local std::vector<HeldItems> held;

uint64_t TickCountMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
}  // namespace

CThreadPool::CThreadPool(const Sizing& sizing) : CThread("nv-dispatch"), sizing_(sizing) { noThreads_.Set(); }

CThreadPool::~CThreadPool() {
  if (Started()) WaitForShutdownToComplete();
  Join();
}

CThreadPool::HeldDispatches::HeldDispatches() { ++heldDepth; }

CThreadPool::HeldDispatches::~HeldDispatches() {
  if (--heldDepth > 0) return;
  // Taken out first: a pool's hand-over must not find its own items still held.
  std::vector<HeldItems> runs;
  runs.swap(held);
  for (HeldItems& run : runs) {
    try {
      run.pool->HandOverHeld(run.items);
    } catch (...) {
      // Only when memory runs out: the items' owners never hear of them again.
      TraceSink("CThreadPool::HeldDispatches - items lost: " + std::to_string(run.items.size()));
    }
  }
}

void* CThreadPool::ItemRunMark() {
  static char mark;
  return &mark;
}

void CThreadPool::Dispatch(uintptr_t completionKey, uint32_t bytes, void* overlapped) {
  if (completionKey == 0) throw CException("CThreadPool::Dispatch()", "0 is an invalid value for completionKey");
  if (heldDepth > 0) {
    auto run = std::find_if(held.begin(), held.end(), [this](const HeldItems& h) { return h.pool == this; });
    if (run == held.end()) run = held.insert(held.end(), HeldItems{this, {}});
    run->items.push_back({completionKey, bytes, overlapped});
    return;
  }
  HandOver(completionKey, bytes, overlapped);
}

void CThreadPool::HandOverHeld(std::vector<Item>& items) {
  if (items.size() == 1) return HandOver(items[0].key, items[0].bytes, items[0].overlapped);
  auto run = std::make_unique<ItemRun>();
  run->items.swap(items);
  const auto count = static_cast<uint32_t>(run->items.size());
  HandOver(reinterpret_cast<uintptr_t>(run.get()), count, ItemRunMark());
  run.release();  // the worker that takes it deletes it
}

void CThreadPool::HandOver(uintptr_t completionKey, uint32_t bytes, void* overlapped) {
  // The pool thread's hop is there to grow the pool when every worker is busy;
  // taking it for every item cost a thread switch each. While stopping, items
  // go the long way, so that none lands behind the workers' stop items.
  if (!shuttingDown_.load() && ReserveIdleWorker()) {
    workPort_.PostStatus(completionKey, bytes, overlapped);
    return;
  }
  dispatchPort_.PostStatus(completionKey, bytes, overlapped);
}

bool CThreadPool::ReserveIdleWorker() {
  int32_t queued = queuedItems_.load();
  while (threadCount_.load() - activeThreads_.load() > queued) {
    if (queuedItems_.compare_exchange_weak(queued, queued + 1)) return true;
  }
  return false;
}

void CThreadPool::WaitForShutdownToComplete(uint32_t timeoutMs, bool force) {
  InitiateShutdown();
  if (!Started()) return;
  if (!Wait(timeoutMs) && force) {
    TraceSink("CThreadPool::WaitForShutdownToComplete() - workers still busy after the time-out, waiting on");
  }
  Wait();
}

void CThreadPool::StartWorkerThread() {
  WorkerThread* worker = CreateWorkerThread(workPort_, dispatchComplete_);
  // Counted before it runs, so that a shutdown right now still posts its stop item.
  threadCount_.fetch_add(1);
  {
    CCriticalSection::Owner hold(lock_);
    if (!workers_) noThreads_.Reset();
    worker->next_ = workers_;
    if (workers_) workers_->prev_ = worker;
    workers_ = worker;
  }
  worker->Start();
}

void CThreadPool::WorkerEnded(WorkerThread* worker) {
  // Notified while still listed: once unlinked, the pool may be destroyed at any moment.
  OnThreadStopped();
  bool empty = false;
  {
    CCriticalSection::Owner hold(lock_);
    if (worker->prev_) worker->prev_->next_ = worker->next_;
    else workers_ = worker->next_;
    if (worker->next_) worker->next_->prev_ = worker->prev_;
    empty = workers_ == nullptr;
  }
  delete worker;
  // Last: once set, the owner may destroy the pool.
  if (empty) noThreads_.Set();
}

int CThreadPool::Run() {
  try {
    for (uint32_t i = 0; i < sizing_.initialThreads; ++i) StartWorkerThread();
    uint64_t lastMaintenance = TickCountMs();
    while (!shutdown_.IsSet()) {
      uintptr_t key = 0;
      uint32_t bytes = 0;
      void* overlapped = nullptr;
      const bool got = dispatchPort_.GetStatus(key, bytes, overlapped, sizing_.maintenancePeriodMs);
      if (shutdown_.IsSet()) {
        // An item taken at shutdown still reaches a worker, so its references are released.
        if (got && key != 0) {
          queuedItems_.fetch_add(1);
          workPort_.PostStatus(key, bytes, overlapped);
        }
        break;
      }
      if (!got) {
        HandleDormantThreads();
        continue;
      }
      if (key == 0) continue;  // a wake-up item
      HandleDispatch(key, bytes, overlapped);
      if (TickCountMs() - lastMaintenance >= sizing_.maintenancePeriodMs) {
        HandleDormantThreads();
        lastMaintenance = TickCountMs();
      }
    }
  } catch (...) {
  }
  // Items still queued for dispatch go to the workers before their stop items.
  uintptr_t key = 0;
  uint32_t bytes = 0;
  void* overlapped = nullptr;
  while (dispatchPort_.GetStatus(key, bytes, overlapped, 0)) {
    if (key == 0) continue;
    queuedItems_.fetch_add(1);
    workPort_.PostStatus(key, bytes, overlapped);
  }
  for (int32_t i = threadCount_.load(); i > 0; --i) workPort_.PostStatus(0, 0, nullptr);
  noThreads_.Wait();
  return 0;
}

void CThreadPool::HandleDispatch(uintptr_t key, uint32_t bytes, void* overlapped) {
  dispatchComplete_.Reset();
  queuedItems_.fetch_add(1);
  workPort_.PostStatus(key, bytes, overlapped);
  // While idle workers outnumber the items waiting for them, this item is sure
  // to be taken at once: waiting for the pick-up would only serialise the
  // hand-overs. The wait below is for the case that decides growth: every
  // worker busy.
  if (threadCount_.load() - activeThreads_.load() >= queuedItems_.load()) return;
  bool startedThread = false;
  for (;;) {
    uint32_t timeout = sizing_.dispatchTimeoutMs;
    if (activeThreads_.load() == static_cast<int32_t>(sizing_.maxThreads)) timeout += sizing_.maxThreadsDispatchTimeoutMs;
    if (CEvent::WaitAny({&dispatchComplete_, &shutdown_}, timeout)) return;
    if (!startedThread && activeThreads_.load() == threadCount_.load() &&
        threadCount_.load() < static_cast<int32_t>(sizing_.maxThreads)) {
      StartWorkerThread();
      startedThread = true;
    }
  }
}

void CThreadPool::HandleDormantThreads() {
  const int32_t threads = threadCount_.load();
  if (threads <= static_cast<int32_t>(sizing_.minThreads)) return;
  const int32_t dormant = threads - activeThreads_.load();
  const int32_t maxDormant = static_cast<int32_t>(sizing_.maxDormantThreads);
  if (dormant <= maxDormant) return;
  const int32_t toStop = (dormant - maxDormant) / 2 + 1;
  for (int32_t i = 0; i < toStop; ++i) workPort_.PostStatus(0, 0, nullptr);
}

void CThreadPool::WorkerThread::ProcessItem(uintptr_t key, uint32_t bytes, void* overlapped) {
  pool_.OnReceivedMessage();
  pool_.activeThreads_.fetch_add(1);
  pool_.OnProcessingStarted();
  Process(key, bytes, overlapped);
  pool_.activeThreads_.fetch_sub(1);
  pool_.OnProcessingStopped();
}

int CThreadPool::WorkerThread::Run() {
  CThreadPool& pool = pool_;
  pool.OnThreadStarted();
  if (Initialise()) {
    pool.initialisedThreads_.fetch_add(1);
    pool.OnThreadInitialised();
    CIOCompletionPort::Completion taken[CIOCompletionPort::kTakeAtOnce];
    for (bool stopped = false; !stopped;) {
      const size_t count = workPort_.GetStatusBatch(taken, std::size(taken));
      for (size_t i = 0; i < count; ++i) {
        const uintptr_t key = taken[i].key;
        if (key != 0) pool.queuedItems_.fetch_sub(1);
        dispatchComplete_.Set();
        if (key == 0) {  // the stop item: what was taken with it goes to the other workers
          workPort_.Requeue(taken + i + 1, count - i - 1);
          stopped = true;
          break;
        }
        if (taken[i].overlapped != ItemRunMark()) {
          ProcessItem(key, taken[i].bytes, taken[i].overlapped);
          continue;
        }
        const std::unique_ptr<ItemRun> run(reinterpret_cast<ItemRun*>(key));
        for (const Item& item : run->items) ProcessItem(item.key, item.bytes, item.overlapped);
      }
    }
    Shutdown();
  }
  pool.threadCount_.fetch_sub(1);
  pool.initialisedThreads_.fetch_sub(1);
  pool.WorkerEnded(this);  // deletes this object
  return 0;
}

}  // namespace norvane::gprs

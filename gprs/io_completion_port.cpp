#include "gprs/io_completion_port.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <list>

#include "gprs/gprs_exception.h"
#include "platform/named_thread.h"

namespace norvane::gprs {

// Per-descriptor state. The generation travels in every epoll event so that an
// event for a closed descriptor is not applied to the socket that reuses its number.
// Devices exist for every descriptor number of a chunk, used or not: sends is
// a list, which allocates nothing while empty (a deque allocates on construction).
struct CIOCompletionPort::Device {
  std::mutex lock;
  uint32_t generation = 0;
  bool active = false;
  uintptr_t key = 0;
  bool receiving = false;
  // Bytes may wait: an event said "readable" while no receive was parked, or
  // the last receive found bytes it did not take all of. Otherwise the last
  // receive left the socket empty and nothing has arrived since (every
  // arrival raises an edge, handled under this lock), so a zero-byte receive
  // parks without probing.
  bool mayHoldBytes = true;
  Operation receive;
  std::list<Operation> sends;
};

namespace {
constexpr int kPollBatch = 256;
// Thousands of trackers each send on their own, so readiness trickles in: the
// poller woke for every few events and woke an IO worker for them, and the
// thread switches cost more than the events' own work (at 5,000 reports/s,
// about half the server's CPU). After a batch this small the poller lets
// events gather for a moment before it waits again: an event waits at most
// that much longer, and the poller and the workers wake at most once per
// pause for a batch of them. After a larger batch it waits again at once.
constexpr int kGatherBelowEvents = 64;
constexpr std::chrono::microseconds kGatherPause{1000};
constexpr uint64_t kWakeToken = ~uint64_t{0};

// The descriptor fills the high half, the generation the low: fd 5 with generation 3 gives
// 0x0000000500000003. The wake token would need descriptor -1, which DeviceFor rejects.
uint64_t EventToken(int fd, uint32_t generation) { return (static_cast<uint64_t>(fd) << 32) | generation; }
}  // namespace

CIOCompletionPort::CIOCompletionPort(uint32_t /*maxConcurrency*/) {}

CIOCompletionPort::~CIOCompletionPort() {
  // The poller uses the devices and both descriptors, so it has to be joined before they go away.
  // Without an association there is no thread to join.
  if (poller_.joinable()) {
    uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) { /* the poller still ends at the next event */ }
    poller_.join();
  }
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
  for (auto& chunk : chunks_) delete[] chunk.load();
}

CIOCompletionPort::Device& CIOCompletionPort::DeviceFor(int fd) {
  // Descriptor 2500 lands in chunk 2, slot 452. Chunks stay allocated until the destructor, so a
  // returned reference outlives the closing of the socket.
  const size_t index = static_cast<size_t>(fd);
  const size_t chunkIndex = index / kDevicesPerChunk;
  if (fd < 0 || chunkIndex >= kMaxChunks) throw CWin32Exception("CIOCompletionPort::AssociateDevice() - CreateIoCompletionPort", EBADF);
  Device* chunk = chunks_[chunkIndex].load(std::memory_order_acquire);
  if (!chunk) {
    std::lock_guard<std::mutex> hold(devicesLock_);
    // Another thread may have installed the chunk while this one waited for the lock. The release
    // store below pairs with the acquire loads, so readers find the devices constructed.
    chunk = chunks_[chunkIndex].load(std::memory_order_acquire);
    if (!chunk) {
      chunk = new Device[kDevicesPerChunk];
      chunks_[chunkIndex].store(chunk, std::memory_order_release);
    }
  }
  return chunk[index % kDevicesPerChunk];
}

void CIOCompletionPort::StartPoller() {
  std::call_once(pollerStarted_, [this] {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throw CWin32Exception("CIOCompletionPort::CIOCompletionPort() - CreateIoCompletionPort", errno);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw CWin32Exception("CIOCompletionPort::CIOCompletionPort() - CreateIoCompletionPort", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeToken;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    poller_ = NamedThread("nv-poller", [this] { Poll(); });
  });
}

void CIOCompletionPort::AssociateDevice(int fd, uintptr_t key) {
  StartPoller();
  Device& device = DeviceFor(fd);
  std::lock_guard<std::mutex> hold(device.lock);
  ++device.generation;
  device.active = true;
  device.key = key;
  device.receiving = false;
  device.mayHoldBytes = true;  // bytes may have come before the socket was registered
  device.sends.clear();
  epoll_event event{};
  // Edge-triggered: every parked operation was tried first, so any edge after its
  // EAGAIN is reported, and no re-arming system call is needed per operation.
  event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  event.data.u64 = EventToken(fd, device.generation);
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    device.active = false;
    throw CWin32Exception("CIOCompletionPort::AssociateDevice() - CreateIoCompletionPort", errno);
  }
}

void CIOCompletionPort::CancelDevice(int fd) {
  Device& device = DeviceFor(fd);
  Ready cancelled;
  {
    std::lock_guard<std::mutex> hold(device.lock);
    // A repeated cancel ends here, so each parked operation is completed once.
    if (!device.active) return;
    device.active = false;
    ++device.generation;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    if (device.receiving) cancelled.push_back({device.key, 0, device.receive.overlapped, ECANCELED});
    // The byte count reports partial progress: a send of 1000 parked after 400 completes with 400
    // and ECANCELED.
    for (const Operation& send : device.sends) cancelled.push_back({device.key, send.done, send.overlapped, ECANCELED});
    device.receiving = false;
    device.sends.clear();
  }
  PushAll(cancelled);
}

bool CIOCompletionPort::TryReceive(int fd, Device& device, Operation& operation, Ready& ready) {
  if (operation.length == 0) {
    // A zero-byte receive completes when data (or the end of the stream) is there.
    char probe;
    const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    const bool empty = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    device.mayHoldBytes = !empty;
    if (empty) return false;
    ready.push_back({device.key, 0, operation.overlapped, n < 0 ? errno : 0});
    return true;
  }
  for (;;) {
    const ssize_t n = ::recv(fd, operation.data, operation.length, MSG_DONTWAIT);
    if (n >= 0) {
      // A receive takes all the socket holds up to its length: one that
      // filled its buffer may have left more.
      device.mayHoldBytes = static_cast<uint32_t>(n) == operation.length;
      ready.push_back({device.key, static_cast<uint32_t>(n), operation.overlapped, 0});
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      device.mayHoldBytes = false;
      return false;
    }
    ready.push_back({device.key, 0, operation.overlapped, errno});
    return true;
  }
}

bool CIOCompletionPort::TrySend(int fd, Device& device, Operation& operation, Ready& ready, bool postSuccess) {
  // done survives parking: if 600 of 1000 bytes leave before EAGAIN, the next call starts at
  // offset 600.
  while (operation.done < operation.length) {
    const ssize_t n = ::send(fd, operation.data + operation.done, operation.length - operation.done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      operation.done += static_cast<uint32_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    // A send to a peer that reset shows as EPIPE here; the server treats it as a reset.
    ready.push_back({device.key, operation.done, operation.overlapped, errno == EPIPE ? ECONNRESET : errno});
    return true;
  }
  if (postSuccess) ready.push_back({device.key, operation.done, operation.overlapped, 0});
  return true;
}

int CIOCompletionPort::Receive(int fd, char* data, uint32_t length, void* overlapped, uint32_t* receivedAtOnce) {
  Device& device = DeviceFor(fd);
  thread_local Ready ready;  // kept, so an operation finished at once allocates nothing
  {
    std::lock_guard<std::mutex> hold(device.lock);
    if (!device.active) return ENOTSOCK;
    Operation operation{overlapped, data, length, 0};
    if ((length == 0 && !device.mayHoldBytes) || !TryReceive(fd, device, operation, ready)) {
      if (receivedAtOnce && length > 0) return kNothingAtOnce;
      device.receive = operation;
      device.receiving = true;
    } else if (receivedAtOnce && length > 0 && ready.back().error == 0 && ready.back().bytes > 0) {
      // The end of the stream and failures still come as completions.
      *receivedAtOnce = ready.back().bytes;
      ready.pop_back();
      return kReceivedAtOnce;
    }
  }
  PushAll(ready);
  return 0;
}

int CIOCompletionPort::Send(int fd, const char* data, uint32_t length, void* overlapped) {
  Device& device = DeviceFor(fd);
  thread_local Ready ready;
  int result = 0;
  {
    std::lock_guard<std::mutex> hold(device.lock);
    if (!device.active) return ENOTSOCK;
    Operation operation{overlapped, const_cast<char*>(data), length, 0};
    // A send behind parked ones must not overtake them, so it is queued untried. When TrySend
    // returns true with done short of length, it failed: the result stays 0 and the error
    // completion goes out through ready.
    if (!device.sends.empty() || !TrySend(fd, device, operation, ready, false)) device.sends.push_back(operation);
    else if (operation.done == length) result = kSentAtOnce;
  }
  PushAll(ready);
  return result;
}

void CIOCompletionPort::Poll() {
  epoll_event events[kPollBatch];
  Ready ready;
  ready.reserve(kPollBatch);
  for (;;) {
    const int count = ::epoll_wait(epoll_, events, kPollBatch, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < count; ++i) {
      const uint64_t token = events[i].data.u64;
      if (token == kWakeToken) return;
      const int fd = static_cast<int>(token >> 32);
      Device& device = DeviceFor(fd);
      std::lock_guard<std::mutex> hold(device.lock);
      if (!device.active || device.generation != static_cast<uint32_t>(token)) continue;
      const bool readable = events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR);
      if (device.receiving && device.receive.length == 0 && readable) {
        // The edge itself says bytes (or the end, or an error) came: probing
        // for them cost a system call per message. The receive that follows
        // meets whatever it is; after an edge whose bytes an earlier receive
        // took, it finds none and waits with a zero-byte receive again.
        ready.push_back({device.key, 0, device.receive.overlapped, 0});
        device.receiving = false;
        device.mayHoldBytes = true;
      } else if (device.receiving) {
        if (TryReceive(fd, device, device.receive, ready)) device.receiving = false;
      } else if (readable) {
        device.mayHoldBytes = true;
      }
      while (!device.sends.empty() && TrySend(fd, device, device.sends.front(), ready)) device.sends.pop_front();
    }
    PushAll(ready);
    if (count < kGatherBelowEvents) std::this_thread::sleep_for(kGatherPause);
  }
}

void CIOCompletionPort::Push(const Completion& completion) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.push_back(completion);
    // Claimed under the lock that guards waiting_ and woken_, but notified after it, so the woken
    // worker need not block on it.
    wake = ClaimWake();
  }
  if (wake) queueReady_.notify_one();
}

void CIOCompletionPort::PushAll(Ready& ready) {
  if (ready.empty()) return;
  size_t wakes = 0;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.insert(queue_.end(), ready.begin(), ready.end());
    while (ClaimWake()) ++wakes;
  }
  for (size_t i = 0; i < wakes; ++i) queueReady_.notify_one();
  ready.clear();
}

bool CIOCompletionPort::ClaimWake() {
  // Each worker woken takes up to kTakeAtOnce: more wake-ups than the queue
  // needs would only switch threads to find it empty.
  if (waiting_ <= woken_ || queue_.size() <= woken_ * kTakeAtOnce) return false;
  ++woken_;
  return true;
}

bool CIOCompletionPort::WaitForWork(std::unique_lock<std::mutex>& hold, uint32_t timeoutMs) {
  // Fixed once, so wake-ups that find the queue empty do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (queue_.empty()) {
    ++waiting_;
    bool timedOut = false;
    if (timeoutMs == kInfinite) queueReady_.wait(hold);
    else timedOut = queueReady_.wait_until(hold, deadline) == std::cv_status::timeout;
    --waiting_;
    // Any wake may be the one claimed; counting one too few only costs a
    // spare wake-up later, one too many would leave items unclaimed.
    if (woken_ > 0) --woken_;
    // An item that arrived just as the time ran out still counts.
    if (timedOut && queue_.empty()) return false;
  }
  return true;
}

// Expects the lock held and returns with it released, so a caller must not touch the queue
// afterwards.
size_t CIOCompletionPort::Take(std::unique_lock<std::mutex>& hold, Completion* out, size_t most) {
  size_t taken = 0;
  while (taken < most && !queue_.empty()) {
    out[taken++] = queue_.front();
    queue_.pop_front();
  }
  // What is left wakes the next worker, unless one is on its way.
  const bool wake = !queue_.empty() && ClaimWake();
  hold.unlock();
  if (wake) queueReady_.notify_one();
  return taken;
}

bool CIOCompletionPort::Pop(Completion& completion, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(queueLock_);
  if (!WaitForWork(hold, timeoutMs)) return false;
  Take(hold, &completion, 1);
  return true;
}

size_t CIOCompletionPort::GetStatusBatch(Completion* out, size_t most) {
  std::unique_lock<std::mutex> hold(queueLock_);
  WaitForWork(hold, kInfinite);
  // Capped at the run length ClaimWake reckons with for each woken worker.
  return Take(hold, out, std::min(most, kTakeAtOnce));
}

void CIOCompletionPort::PostStatus(uintptr_t key, uint32_t bytes, void* overlapped) { Push({key, bytes, overlapped, 0}); }

void CIOCompletionPort::Requeue(const Completion* completions, size_t count) {
  // They go to the back of the queue, in their own order but behind whatever is already waiting.
  for (size_t i = 0; i < count; ++i) Push(completions[i]);
}

bool CIOCompletionPort::GetStatus(uintptr_t& key, uint32_t& bytes, void*& overlapped, uint32_t timeoutMs) {
  Completion completion;
  if (!Pop(completion, timeoutMs)) return false;
  key = completion.key;
  bytes = completion.bytes;
  overlapped = completion.overlapped;
  // The outputs are set before the throw, so the caller can still tell which operation failed.
  if (completion.error != 0) throw CWin32Exception("CIOCompletionPort::GetStatus() - GetQueuedCompletionStatus", completion.error);
  return true;
}

}  // namespace norvane::gprs

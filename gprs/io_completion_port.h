#pragma once
// A completion port on Linux: a queue of completions (key, byte count, overlapped
// pointer, error) that worker threads take from, plus overlapped receive and send
// on associated sockets. A receive or send is issued at once; when it cannot
// finish yet it is parked and an internal epoll thread finishes it on readiness,
// then posts its completion, so callers only ever see finished operations, as the
// socket server expects. No thread busy-waits.
//
// Thread contract: every operation is safe on any thread. A socket must be
// cancelled (CancelDevice) before it is closed, so that a recycled descriptor
// number never receives a completion meant for its predecessor.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace norvane::gprs {

class CIOCompletionPort {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  struct Completion {
    uintptr_t key = 0;
    uint32_t bytes = 0;
    void* overlapped = nullptr;
    int error = 0;
  };

  explicit CIOCompletionPort(uint32_t maxConcurrency = 0);
  ~CIOCompletionPort();
  CIOCompletionPort(const CIOCompletionPort&) = delete;
  CIOCompletionPort& operator=(const CIOCompletionPort&) = delete;

  // Registers a non-blocking socket; its completions carry `key`.
  void AssociateDevice(int fd, uintptr_t key);
  // Completes every parked operation of `fd` with ECANCELED and forgets the socket.
  void CancelDevice(int fd);

  // Returned by Receive when bytes were there at once and the caller asked
  // to take them itself (`receivedAtOnce`): no completion is posted.
  static constexpr int kReceivedAtOnce = -2;
  // Returned by Receive when the caller asked to take the bytes itself and
  // none were there: nothing is parked.
  static constexpr int kNothingAtOnce = -3;
  // Overlapped receive into data[0..length) (length 0: complete when readable).
  // Returns 0 when the completion will be posted, or the errno of an immediate
  // failure. With `receivedAtOnce`, a receive of length > 0 that got bytes at
  // once returns kReceivedAtOnce with their count there instead: its caller
  // handles it without a hand-off to a worker; one that found none returns
  // kNothingAtOnce, and its caller waits with a zero-byte receive instead, so
  // that a connection waiting for bytes holds no buffer.
  int Receive(int fd, char* data, uint32_t length, void* overlapped, uint32_t* receivedAtOnce = nullptr);
  // Returned by Send when every byte left at once: no completion is posted,
  // the caller completes the send itself (a port that skips completions on
  // success). Saves a hand-off to a worker per answer sent.
  static constexpr int kSentAtOnce = -1;
  // Overlapped send of all `length` bytes; sends on one socket leave in call order.
  // Returns 0 when the completion will be posted, kSentAtOnce, or the errno
  // of an immediate failure.
  int Send(int fd, const char* data, uint32_t length, void* overlapped);

  void PostStatus(uintptr_t key, uint32_t bytes, void* overlapped);
  // Queues completions taken by a worker that cannot handle them (it stops).
  void Requeue(const Completion* completions, size_t count);
  // Posts the completion of an operation that failed with `error` without reaching the system.
  void PostFailure(uintptr_t key, uint32_t bytes, void* overlapped, int error) { Push({key, bytes, overlapped, error}); }
  // Waits up to `timeoutMs` for a completion: false on time-out; throws on a failed operation.
  bool GetStatus(uintptr_t& key, uint32_t& bytes, void*& overlapped, uint32_t timeoutMs);
  // The most one worker takes at once.
  static constexpr size_t kTakeAtOnce = 16;
  // Waits for a completion, then takes up to `most` (at most kTakeAtOnce) of
  // those queued into `out`, in order; returns how many. One wake-up serves a
  // run of completions. Never throws; each completion carries its error.
  size_t GetStatusBatch(Completion* out, size_t most);

 private:
  struct Operation {
    void* overlapped = nullptr;
    char* data = nullptr;
    uint32_t length = 0;
    uint32_t done = 0;
  };
  struct Device;
  static constexpr size_t kDevicesPerChunk = 1024;
  static constexpr size_t kMaxChunks = 1024;  // descriptors below 1,048,576

  // Completions made while a device's lock is held, posted after it is released.
  using Ready = std::vector<Completion>;

  Device& DeviceFor(int fd);
  void Push(const Completion& completion);
  // One lock and one wake-up per waiting worker for a whole batch.
  void PushAll(Ready& ready);
  bool Pop(Completion& completion, uint32_t timeoutMs);
  // With queueLock_ held. True when one more waiting worker is to be woken
  // (counted as woken).
  bool ClaimWake();
  // False when `timeoutMs` passed with nothing queued.
  bool WaitForWork(std::unique_lock<std::mutex>& hold, uint32_t timeoutMs);
  // Takes up to `most` and releases the lock.
  size_t Take(std::unique_lock<std::mutex>& hold, Completion* out, size_t most);
  void StartPoller();
  void Poll();
  // Each returns true when the operation finished (successfully or not) and its completion was added to `ready`.
  bool TryReceive(int fd, Device& device, Operation& operation, Ready& ready);
  // `postSuccess` false: a send finished without error adds no completion.
  bool TrySend(int fd, Device& device, Operation& operation, Ready& ready, bool postSuccess = true);

  std::mutex queueLock_;
  std::condition_variable queueReady_;
  std::deque<Completion> queue_;
  size_t waiting_ = 0;  // workers blocked in a wait
  size_t woken_ = 0;    // of those, signalled and not yet running

  std::mutex devicesLock_;
  std::array<std::atomic<Device*>, kMaxChunks> chunks_{};
  int epoll_ = -1;
  int wake_ = -1;
  std::once_flag pollerStarted_;
  std::thread poller_;
};

}  // namespace norvane::gprs

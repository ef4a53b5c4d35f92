#pragma once
// A manual-reset event: stays set until reset, wakes every waiter. WaitAny waits
// on several events at once without polling (each event wakes registered waiters).
//
// Thread contract: all operations are safe on any thread; the event must outlive
// every wait on it.
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

namespace norvane::gprs {

class CEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  explicit CEvent(bool initialState = false) : set_(initialState) {}
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // True when set, false after timeoutMs.
  bool Wait(uint32_t timeoutMs);
  // Waits without limit; a false result throws "Unexpected timeout on infinite wait".
  void Wait();

  // Index of the first set event among `events`, or nothing after timeoutMs.
  static std::optional<size_t> WaitAny(std::initializer_list<CEvent*> events, uint32_t timeoutMs);

 private:
  struct Waiter {
    std::mutex lock;
    std::condition_variable wake;
    bool signalled = false;
  };
  void AddWaiter(Waiter* waiter);
  void RemoveWaiter(Waiter* waiter);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool set_;
  std::vector<Waiter*> waiters_;
};

}  // namespace norvane::gprs

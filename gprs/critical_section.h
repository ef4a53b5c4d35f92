#pragma once
// Locks of the GPRS service. CCriticalSection is recursive, as the code that
// closes a connection re-enters the connection's own lock. CSharedCriticalSection
// is a fixed set of locks that many objects share by key, so that ten thousand
// connections do not need ten thousand mutexes.
//
// Thread contract: all operations are safe on any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace norvane::gprs {

class CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

  // Scoped owner: enters on construction, leaves on destruction.
  class Owner {
   public:
    explicit Owner(CCriticalSection& section) : section_(section) { section_.Enter(); }
    ~Owner() { section_.Leave(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

   private:
    CCriticalSection& section_;
  };

 private:
  std::recursive_mutex mutex_;
};

class CSharedCriticalSection {
 public:
  static constexpr uint32_t kDefaultLockCount = 47;
  static constexpr uint32_t kDefaultMultiplier = 37;

  CSharedCriticalSection(uint32_t lockCount = kDefaultLockCount, uint32_t multiplier = kDefaultMultiplier);
  virtual ~CSharedCriticalSection() = default;

  // Throws CException "Key too large" for an index not below the lock count.
  virtual CCriticalSection& GetCriticalSection(uint32_t index);
  // h = h * multiplier + byte over the text, then modulo the lock count.
  virtual CCriticalSection& GetCriticalSection(std::string_view key);
  virtual CCriticalSection& GetCriticalSectionForNumber(uint64_t key);

  uint32_t LockCount() const { return lockCount_; }

 private:
  uint32_t lockCount_;
  uint32_t multiplier_;
  std::unique_ptr<CCriticalSection[]> locks_;
};

}  // namespace norvane::gprs

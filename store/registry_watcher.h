#pragma once
// Keeps a TrackerRegistry in step with table users while a program runs: a
// tracker that norvane-cli, the desktop or another node adds is answered
// here within about a second, without a restart. It reads the registry's
// version once a period, a single-row query, and reloads only on a change;
// on PostgreSQL it also looks at once when the change is announced.
//
// Thread contract: its own thread; `changed` runs there after each reload
// that changed the list. The destructor stops and joins it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "store/pg_notification_listener.h"
#include "store/tracker_registry.h"

namespace norvane {

class RegistryWatcher {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1000};

  RegistryWatcher(TrackerRegistry& registry, std::function<void()> changed, std::chrono::milliseconds period = kPeriod);
  ~RegistryWatcher();
  RegistryWatcher(const RegistryWatcher&) = delete;
  RegistryWatcher& operator=(const RegistryWatcher&) = delete;

 private:
  void Run();

  TrackerRegistry& registry_;
  const std::function<void()> changed_;
  const std::chrono::milliseconds period_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  std::thread thread_;
  // Last: stopped first, before what its handler touches.
  std::unique_ptr<PgNotificationListener> listener_;
};

}  // namespace norvane

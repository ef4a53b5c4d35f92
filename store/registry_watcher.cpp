#include "store/registry_watcher.h"

#include <utility>

#include "platform/named_thread.h"
#include "store/cg_odbc_ex.h"

namespace norvane {

RegistryWatcher::RegistryWatcher(TrackerRegistry& registry, std::function<void()> changed,
                                 std::chrono::milliseconds period)
    : registry_(registry),
      changed_(std::move(changed)),
      period_(period),
      thread_(NamedThread("nv-registry", [this] { Run(); })) {
  try {
    listener_ = ListenIfPostgreSql(registry_.pool(), {kRegistryChannel}, [this](const std::string&, const std::string&) {
      {
        std::lock_guard hold(lock_);
        woken_ = true;
      }
      wake_.notify_all();
    });
  } catch (const CGOdbcEx&) {
    // The database is away: the period's look finds the changes, only later.
  }
}

RegistryWatcher::~RegistryWatcher() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RegistryWatcher::Run() {
  std::unique_lock hold(lock_);
  while (!stopping_) {
    wake_.wait_for(hold, period_, [this] { return stopping_ || woken_; });
    if (stopping_) break;
    woken_ = false;
    hold.unlock();
    try {
      if (registry_.ReloadIfChanged() && changed_) changed_();
    } catch (const CGOdbcEx&) {
      // The database is away: the intake says so; the list follows once it is back.
    }
    hold.lock();
  }
}

}  // namespace norvane

#include "store/retention_service.h"

#include <ctime>
#include <exception>

#include "platform/named_thread.h"
#include "store/cg_odbc_ex.h"

namespace norvane {

RetentionService::RetentionService(const DataSource& source, std::function<void(const std::string&)> log,
                                   RetentionServiceOptions options)
    : pool_(source, 1, SessionUse::kStoringOnly), log_(std::move(log)), options_(options) {
  thread_ = NamedThread("nv-retention", [this] { Run(); });
}

RetentionService::~RetentionService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RetentionService::Run() {
  RetentionSweeper sweeper(pool_, options_.sweep);
  const auto stopRequested = [this] {
    std::lock_guard lock(mutex_);
    return stopping_;
  };
  std::unique_lock lock(mutex_);
  // A timeout returns false and starts a pass; stopping_ returns true and ends the loop. The
  // interval counts from the end of the previous pass.
  for (auto wait = options_.firstPass; !wake_.wait_for(lock, wait, [this] { return stopping_; });
       wait = options_.interval) {
    // Must be released here: stopRequested locks mutex_ on this same thread, and the destructor
    // needs it to set stopping_.
    lock.unlock();
    try {
      const RetentionSweepResult result = sweeper.Sweep(std::time(nullptr), stopRequested);
      if (result.DidAnything()) log_(RetentionSweepText(result));
    } catch (const CGOdbcEx& error) {
      // A connection the database dropped is not reused: the next pass connects anew.
      pool_.Clear();
      log_("Retention pass failed, next try in " +
           std::to_string(std::chrono::duration_cast<std::chrono::minutes>(options_.interval).count()) +
           " min: " + error.what());
    }
    lock.lock();
  }
}

}  // namespace norvane

#pragma once
// Runs the retention sweeper (store/retention_sweeper.h) in the background of
// a program that stores reports: a pass soon after start, then one every
// interval, on a thread and a connection of its own. Every program on one
// database may run it; their passes only find less to do.
//
// Thread contract: construct and destroy on one thread; `log` is called on
// the service's thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "store/connection_pool.h"
#include "store/retention_sweeper.h"

namespace norvane {

struct RetentionServiceOptions {
  std::chrono::milliseconds firstPass{std::chrono::seconds(60)};  // lets a start's own work finish first
  std::chrono::milliseconds interval{std::chrono::minutes(10)};
  RetentionSweepOptions sweep;
};

class RetentionService {
 public:
  // `log` gets one line per pass that removed anything, and each failure.
  RetentionService(const DataSource& source, std::function<void(const std::string&)> log,
                   RetentionServiceOptions options = {});
  ~RetentionService();  // ends a running pass at its next batch
  RetentionService(const RetentionService&) = delete;
  RetentionService& operator=(const RetentionService&) = delete;

 private:
  void Run();

  ConnectionPool pool_;
  std::function<void(const std::string&)> log_;
  RetentionServiceOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace norvane

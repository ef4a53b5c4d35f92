#pragma once
// A thread object whose Run() is the thread's body. Start() once; an exception
// escaping Run() ends the thread with exit code 0.
//
// The thread carries `name` (platform/named_thread.h).
//
// Thread contract: Start/Wait from any thread other than the object's own.
// The object may delete itself at the end of its own Run() (pool workers do):
// the destructor then detaches instead of joining.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "gprs/event.h"

namespace norvane::gprs {

class CThread {
 public:
  explicit CThread(std::string name) : name_(std::move(name)) {}
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Throws "Thread already running - you can only call Start() once!" on a second call.
  void Start();
  // True when the thread has ended, false after timeoutMs.
  bool Wait(uint32_t timeoutMs);
  void Wait();
  bool Started() const { return thread_.joinable(); }
  int ExitCode() const { return state_->exitCode.load(); }

 protected:
  virtual int Run() = 0;
  // Joins the thread; subclasses call it from their destructors, before their
  // members go away, when their thread may still run.
  void Join();

 private:
  // Shared with the running thread, which may outlive a self-deleting object.
  struct State {
    CEvent finished{false};
    std::atomic<int> exitCode{0};
  };
  const std::string name_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
};

}  // namespace norvane::gprs

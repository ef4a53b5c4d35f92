#include "gprs/thread.h"

#include <system_error>

#include "gprs/gprs_exception.h"
#include "platform/named_thread.h"

namespace norvane::gprs {

CThread::~CThread() {
  if (!thread_.joinable()) return;
  // A thread joining itself gets a std::system_error, which would end the process when thrown from
  // a destructor.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void CThread::Start() {
  if (thread_.joinable()) throw CException("CThread::Start()", "Thread already running - you can only call Start() once!");
  try {
    thread_ = NamedThread(name_, [this, state = state_] {
      int code = 0;
      try {
        code = Run();
      } catch (...) {
        code = 0;
      }
      // Run() may have deleted this object: from here on only the shared state is used.
      state->exitCode.store(code);
      state->finished.Set();
    });
  } catch (const std::system_error& error) {
    throw CWin32Exception("CThread::Start() - _beginthreadex", error.code().value());
  }
}

bool CThread::Wait(uint32_t timeoutMs) { return state_->finished.Wait(timeoutMs); }

void CThread::Wait() {
  if (!Wait(CEvent::kInfinite)) throw CException("CThread::Wait()", "Unexpected timeout on infinite wait");
}

// After a join thread_ is no longer joinable, so the destructor returns at once.
void CThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace norvane::gprs

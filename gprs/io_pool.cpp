// CSocketServer::IOPool: the threads that issue every receive and send and
// handle every completion of the server's completion port.
#include <iterator>

#include "gprs/gprs_exception.h"
#include "gprs/socket_server.h"
#include "gprs/thread_pool.h"
#include "platform/usable_processors.h"

namespace norvane::gprs {

class CSocketServer::IOPool::WorkerThread : public CThread {
 public:
  explicit WorkerThread(IOPool& pool) : CThread("nv-io"), pool_(pool) { pool_.OnThreadCreated(); }
  ~WorkerThread() override {
    Join();
    pool_.OnThreadDestroyed();
  }

 protected:
  int Run() override {
    CIOCompletionPort::Completion taken[CIOCompletionPort::kTakeAtOnce];
    size_t count = 0;
    size_t next = 0;  // the first of `taken` not handled yet
    try {
      for (;;) {
        count = pool_.port_.GetStatusBatch(taken, std::size(taken));
        // The business items of this batch reach a business worker together.
        const CThreadPool::HeldDispatches held;
        for (next = 0; next < count;) {
          const CIOCompletionPort::Completion& completion = taken[next++];
          auto* socket = reinterpret_cast<Socket*>(completion.key);
          if (!socket) {  // the stop item: what was taken with it goes to the other workers
            pool_.port_.Requeue(taken + next, count - next);
            return 0;
          }
          // A failed operation: the connection was reset (or aborted by us, then
          // the socket is closed and nothing happens); its references are still
          // released by HandleOperation below.
          if (completion.error != 0) socket->server_.HandleReset(socket, completion.error);
          pool_.OnThreadBeginProcessing();
          socket->server_.HandleOperation(socket, CIOBuffer::FromOverlapped(completion.overlapped), completion.bytes,
                                          completion.error);
          pool_.OnThreadEndProcessing();
        }
      }
    } catch (const CException& e) {
      pool_.OnError("CSocketServer::IOPool::WorkerThread::Run() - Exception: " + e.Where() + " - " + e.Message());
    } catch (...) {
      pool_.OnError("CSocketServer::IOPool::WorkerThread::Run() - Unexpected exception");
    }
    pool_.port_.Requeue(taken + next, count - next);
    return 0;
  }

 private:
  IOPool& pool_;
};

CSocketServer::IOPool::IOPool(size_t threadCount)
    : threadCount_(threadCount != 0 ? threadCount : 2 * UsableProcessorCount()) {}

CSocketServer::IOPool::~IOPool() { Stop(); }

void CSocketServer::IOPool::Start() {
  if (!threads_.empty()) throw CException("", "Already started");
  for (size_t i = 0; i < threadCount_; ++i) {
    threads_.push_back(std::make_unique<WorkerThread>(*this));
    threads_.back()->Start();
  }
}

void CSocketServer::IOPool::Stop() {
  for (size_t i = 0; i < threads_.size(); ++i) port_.PostStatus(0, 0, nullptr);
  threads_.clear();  // each destructor waits for its thread
}

}  // namespace norvane::gprs

// CSocketServer::IOPool: the threads that issue every receive and send and
// handle every completion of the server's completion port.
#include <thread>

#include "gprs/gprs_exception.h"
#include "gprs/socket_server.h"

namespace norvane::gprs {

class CSocketServer::IOPool::WorkerThread : public CThread {
 public:
  explicit WorkerThread(IOPool& pool) : pool_(pool) { pool_.OnThreadCreated(); }
  ~WorkerThread() override {
    Join();
    pool_.OnThreadDestroyed();
  }

 protected:
  int Run() override {
    try {
      for (;;) {
        uintptr_t key = 0;
        uint32_t bytes = 0;
        void* overlapped = nullptr;
        int error = 0;
        const bool ok = pool_.port_.GetStatus(key, bytes, overlapped, error);
        auto* socket = reinterpret_cast<Socket*>(key);
        if (!socket) return 0;  // the stop item
        // A failed operation: the connection was reset (or aborted by us, then
        // the socket is closed and nothing happens); its references are still
        // released by HandleOperation below.
        if (!ok) socket->server_.HandleReset(socket, error);
        pool_.OnThreadBeginProcessing();
        socket->server_.HandleOperation(socket, CIOBuffer::FromOverlapped(overlapped), bytes, error);
        pool_.OnThreadEndProcessing();
      }
    } catch (const CException& e) {
      pool_.OnError("CSocketServer::IOPool::WorkerThread::Run() - Exception: " + e.Where() + " - " + e.Message());
    } catch (...) {
      pool_.OnError("CSocketServer::IOPool::WorkerThread::Run() - Unexpected exception");
    }
    return 0;
  }

 private:
  IOPool& pool_;
};

CSocketServer::IOPool::IOPool(size_t threadCount)
    : threadCount_(threadCount != 0 ? threadCount : 2 * std::max(1u, std::thread::hardware_concurrency())) {}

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

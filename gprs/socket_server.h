#pragma once
// CSocketServer: a TCP server over the completion port. Its own thread accepts
// connections; a separate IOPool of worker threads issues every receive and send
// and handles every completion. Each connection is a reference-counted Socket,
// recycled through a free list. The server never interprets data: each completed
// receive goes to ReadCompleted, which a subclass overrides. The server is also
// the allocator of all its buffers. With zero-byte reads, a connection waits
// for data on a header-only probe buffer and takes a receive buffer only once
// data (or the end of the stream) is there: an idle connection then holds none.
//
// Thread contract: Start/StartAcceptingConnections/WaitForShutdownToComplete on
// the owner's thread; Socket::Read/Write/Shutdown/Close/AddRef/Release on any
// thread holding a reference. Callbacks run on the accept thread
// (OnConnectionCreated, OnSocketAllocated, OnConnectionEstablished) or on IO worker threads, some
// with the socket's lock held (OnConnectionReset, OnConnectionClosed).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gprs/critical_section.h"
#include "gprs/event.h"
#include "gprs/io_buffer.h"
#include "gprs/io_completion_port.h"
#include "gprs/thread.h"

namespace norvane::gprs {

class CSocketServer : public CThread, public CIOBuffer::Allocator {
 public:
  class Socket;
  class IOPool;

  // I/O operation codes carried in a CIOBuffer.
  enum Operation : uint32_t {
    kZeroByteReadRequest = 0,
    kZeroByteReadCompleted = 1,
    kReadRequest = 2,
    kReadCompleted = 3,
    kWriteRequest = 4,
    kWriteCompleted = 5,
    kFilteredReadRequest = 6,
    kFilteredReadCompleted = 7,
    kFilteredWriteRequest = 8,
    kFilteredWriteCompleted = 9,
  };
  // Kinds of OnConnectionError.
  enum ErrorKind { kZeroByteReadError = 0, kReadError = 1, kWriteError = 2 };

  struct Config {
    uint32_t address = 0;  // IPv4, host order, 0 = any
    uint16_t port = 0;     // 0 = any free port (tests)
    uint32_t maxFreeSockets = 10;
    uint32_t maxFreeBuffers = 10;
    uint32_t bufferSize = 1024;
    size_t userDataSlots = 0;
    bool useSequenceNumbers = true;
    // Wait for data on a probe buffer instead of a receive buffer, at the cost
    // of one more completion per receive.
    bool postZeroByteReads = false;
  };

  CSocketServer(CSharedCriticalSection& lockFactory, IOPool& ioPool, const Config& config);
  ~CSocketServer() override;

  void StartAcceptingConnections();
  void StopAcceptingConnections();
  void InitiateShutdown();
  // Stops accepting, aborts every connection, ends the accept thread, waits for
  // the connections' last references (bounded) and releases them. Buffers are
  // freed with the server: after a time-out, a pool's thread may still hold one.
  void WaitForShutdownToComplete();

  bool IsListening();
  uint16_t ListeningPort();  // the bound port, also when 0 was asked for
  int LastError() const { return lastError_.load(); }
  size_t ActiveSocketCount();
  size_t FreeSocketCount();

 protected:
  int Run() override;
  virtual void WriteCompleted(Socket* socket, CIOBuffer* buffer);
  // A listening socket, or -1 with LastError() set when the address cannot be bound.
  virtual int CreateListeningSocket(uint32_t address, uint16_t port);
  virtual void HandleOperation(Socket* socket, CIOBuffer* buffer, uint32_t bytes, int error);

  virtual void OnStartAcceptingConnections() {}
  virtual void OnStopAcceptingConnections() {}
  virtual void OnShutdownInitiated() {}
  virtual void OnShutdownComplete() {}
  virtual void OnConnectionCreated() {}
  // A new connection's socket before any other thread can reach it (under the
  // server's lock): the place to attach its user data, which every event of the
  // connection then finds, even one that overtakes OnConnectionEstablished.
  virtual void OnSocketAllocated(Socket* /*socket*/) {}
  virtual void OnConnectionEstablished(Socket* socket, CIOBuffer* address) = 0;
  virtual void OnConnectionClientClose(Socket* /*socket*/) {}
  virtual void OnConnectionReset(Socket* /*socket*/, int /*error*/) {}
  virtual bool OnConnectionClosing(Socket* /*socket*/) { return false; }
  virtual void OnConnectionClosed(Socket* /*socket*/) {}
  virtual void OnSocketReleased(Socket* /*socket*/) {}
  virtual void OnConnectionDestroyed() {}
  virtual void OnConnectionError(ErrorKind /*kind*/, Socket* /*socket*/, CIOBuffer* /*buffer*/, int /*error*/) {}
  virtual void OnError(const std::string& /*message*/) {}

  virtual bool FilterReadRequest(Socket* /*socket*/, CIOBuffer** /*buffer*/) { return true; }
  virtual bool FilterReadCompleted(Socket* /*socket*/, CIOBuffer** /*buffer*/) { return true; }
  virtual bool FilterWriteRequest(Socket* /*socket*/, CIOBuffer** /*buffer*/) { return true; }
  virtual bool FilterWriteCompleted(Socket* /*socket*/, CIOBuffer** /*buffer*/) { return true; }
  virtual bool FilterSocketShutdown(Socket* /*socket*/, int /*how*/) { return true; }
  virtual bool FilterSocketClose(Socket* /*socket*/) { return true; }

  // A completed receive; the override continues reading with Socket::Read.
  virtual void ReadCompleted(Socket* socket, CIOBuffer* buffer) = 0;

 private:
  friend class Socket;
  friend class IOPool;
  struct SocketList {
    Socket* head = nullptr;
    size_t count = 0;
    void Push(Socket* socket);
    void Remove(Socket* socket);
    Socket* PopHead();
  };

  void AcceptConnections(int listening);
  // Null (and the descriptor closed) once a shutdown has begun.
  Socket* AllocateSocket(int fd);
  void ReleaseSocket(Socket* socket);
  void ReleaseSockets();
  void PostIoOperation(Socket* socket, CIOBuffer* buffer, Operation operation);
  // `takeAtOnce`: a receive whose bytes are there already is handled here and
  // now, by the calling thread, instead of by a worker woken for it.
  void IssueRead(Socket* socket, CIOBuffer* buffer, bool zeroByte, bool takeAtOnce = false);
  // A receive's completion with bytes: `buffer` may be swapped by FilterReadCompleted.
  void ReadDone(Socket* socket, CIOBuffer*& buffer, uint32_t bytes);
  void IssueWrite(Socket* socket, CIOBuffer* buffer);
  // A write's completion: `buffer` may be swapped by FilterWriteCompleted.
  void WriteDone(Socket* socket, CIOBuffer*& buffer, uint32_t bytes);
  void HandleIoError(Socket* socket, CIOBuffer* buffer, ErrorKind kind, int error);
  void HandleReset(Socket* socket, int error);
  void ConfigureAccepted(int fd);

  CSharedCriticalSection& lockFactory_;
  CCriticalSection& lock_;
  IOPool& ioPool_;
  const Config config_;
  std::atomic<int> lastError_{0};
  std::mutex acceptLock_;   // hand-over of the listening descriptor's closing
  std::atomic<int> listening_{-1};
  int acceptingOn_ = -1;    // the descriptor the accept thread works on, under acceptLock_
  std::atomic<uint16_t> boundPort_{0};
  SocketList active_;
  SocketList free_;
  bool closingAll_ = false;  // under lock_: a shutdown swept the open connections
  CEvent shutdown_;
  CEvent acceptConnections_;
  CEvent socketsDrained_;
  CIOBuffer::Allocator probes_;  // data size 0: what zero-byte reads wait on
};

class CSocketServer::Socket {
 public:
  // Starts a receive (into `buffer`, or a fresh one). With zero-byte reads, a
  // `buffer` holding no bytes is not kept: the wait takes a probe instead.
  // Closed: throws "Socket is closed" or returns false.
  bool Read(CIOBuffer* buffer = nullptr, bool throwOnFailure = true);
  // Resumes receiving that was held back. `buffer` (may be null) holds bytes
  // received and not yet taken: they go to ReadCompleted again, on an IO
  // thread, before anything new is read. Closed: returns false.
  bool ContinueReading(CIOBuffer* buffer);
  // Sends up to one buffer's worth; in write-sequence order when sequence numbers are on.
  bool Write(std::string_view bytes, bool throwOnFailure = true);
  void Shutdown(int how);  // 0 receive, 1 send, 2 both
  void Close();
  void AbortiveClose();
  void AddRef();
  void Release();
  void* GetUserPtr(size_t slot) const;
  void SetUserPtr(size_t slot, void* pointer);
  bool IsOpen() const { return fd_.load() >= 0; }
  CSocketServer& Server() const { return server_; }

 private:
  friend class CSocketServer;
  Socket(CSocketServer& server, int fd);
  ~Socket() = default;
  void Attach(int fd);
  void InternalClose();
  void ClientClose();
  // Pending writes - 1; the last one after a send shutdown performs that shutdown.
  void WriteFinished();
  // The shutdown() call itself; the caller holds the lock.
  void ShutdownHandle(int how);

  CSocketServer& server_;
  CCriticalSection& lock_;
  std::atomic<int> fd_;
  std::atomic<int32_t> ref_{1};
  std::atomic<int32_t> pendingWrites_{0};
  bool readShutdown_ = false;
  bool writeShutdown_ = false;
  bool deferredSendShutdown_ = false;
  bool deferredClose_ = false;  // Close() waits for the writes in flight
  bool closingNotified_ = false;
  std::atomic<bool> clientClosed_{false};
  std::vector<void*> userData_;
  // Sequence data: counters handed out post-incremented; held writes wait for their turn.
  uint32_t readSequence_ = 0;
  uint32_t writeSequence_ = 0;
  uint32_t nextWriteToIssue_ = 0;
  std::map<uint32_t, CIOBuffer*> heldWrites_;
  Socket* next_ = nullptr;
  Socket* prev_ = nullptr;
  void* list_ = nullptr;
};

class CSocketServer::IOPool {
 public:
  // threadCount 0: two per processor.
  explicit IOPool(size_t threadCount);
  virtual ~IOPool();
  IOPool(const IOPool&) = delete;
  IOPool& operator=(const IOPool&) = delete;

  void Start();  // a second call throws "Already started"
  // Posts one stop item per thread and waits for every thread to end.
  void Stop();
  CIOCompletionPort& Port() { return port_; }
  size_t ThreadCount() const { return threadCount_; }

 protected:
  virtual void OnError(const std::string& /*message*/) {}
  virtual void OnThreadCreated() {}
  virtual void OnThreadBeginProcessing() {}
  virtual void OnThreadEndProcessing() {}
  virtual void OnThreadDestroyed() {}

 private:
  class WorkerThread;
  size_t threadCount_;
  CIOCompletionPort port_;
  std::vector<std::unique_ptr<WorkerThread>> threads_;
};

}  // namespace norvane::gprs

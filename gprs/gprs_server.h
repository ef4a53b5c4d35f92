#pragma once
// The program's socket server: frames each tracker's byte stream into messages
// and passes every connection event and message to the business pool.
//
// Thread contract: as CSocketServer; framing runs on IO threads, one receive
// per connection at a time.
#include "gprs/socket_server.h"
#include "gprs/x_thread_pool.h"

namespace norvane::gprs {

class GprsServer : public CSocketServer {
 public:
  GprsServer(CSharedCriticalSection& lockFactory, IOPool& ioPool, const Config& config, CXThreadPool& businessPool);
  ~GprsServer() override;

 protected:
  void OnStartAcceptingConnections() override;
  void OnStopAcceptingConnections() override;
  void OnShutdownInitiated() override;
  void OnShutdownComplete() override;
  void OnConnectionCreated() override;
  void OnConnectionDestroyed() override;
  void OnSocketAllocated(Socket* socket) override;
  void OnConnectionEstablished(Socket* socket, CIOBuffer* address) override;
  void OnConnectionClientClose(Socket* socket) override;
  void OnConnectionReset(Socket* socket, int error) override;
  bool OnConnectionClosing(Socket* socket) override;
  void OnConnectionClosed(Socket* socket) override;
  void OnSocketReleased(Socket* socket) override;
  void OnConnectionError(ErrorKind kind, Socket* socket, CIOBuffer* buffer, int error) override;
  void OnError(const std::string& message) override;
  void OnBufferCreated() override;
  void OnBufferAllocated() override;
  void OnBufferReleased() override;
  void OnBufferDestroyed() override;
  void ReadCompleted(Socket* socket, CIOBuffer* buffer) override;

 private:
  // Dispatches every complete message of `buffer`; returns the buffer to read
  // into next, or null for a fresh one.
  CIOBuffer* FrameMessages(Socket* socket, CIOBuffer* buffer);

  CXThreadPool& businessPool_;
};

}  // namespace norvane::gprs

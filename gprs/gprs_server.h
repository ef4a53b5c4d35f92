#pragma once
// The program's socket server: frames each tracker's byte stream into messages
// and passes every connection event and message to the business pool.
//
// Thread contract: as CSocketServer; framing runs on IO threads, one receive
// per connection at a time (a connection whose read flow is full is not read
// until a business worker resumes it).
#include <string_view>

#include "gprs/connection_data.h"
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
  // Messages shorter than this travel in small buffers of their own.
  static constexpr uint32_t kMessageBufferBytes = 256;
  static constexpr uint32_t kMaxFreeMessageBuffers = 256;

  // Hands every complete message of `buffer` to the business pool, as far as
  // the connection's read flow has room, and keeps the rest in the buffer;
  // `heldBack` tells whether complete messages were kept for want of room.
  // False when the rest is an over-long line: refused, and the connection closes.
  bool HandOverMessages(Socket* socket, ConnectionData& data, CIOBuffer* buffer, bool& heldBack);
  void Dispatch(Socket* socket, ConnectionData& data, std::string_view message);

  CXThreadPool& businessPool_;
  CIOBuffer::Allocator messageBuffers_;
};

}  // namespace norvane::gprs

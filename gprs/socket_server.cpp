#include "gprs/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "gprs/gprs_exception.h"

namespace norvane::gprs {
namespace {
// Connections waiting to be accepted. A reconnect storm brings thousands at
// once; the kernel caps this at net.core.somaxconn (4,096 by default), so a
// site that raises that sysctl gets the deeper queue without a rebuild.
constexpr int kListenBacklog = 65535;
// Out of descriptors: pause accepting this long instead of spinning on accept().
constexpr uint32_t kAcceptPauseAfterFailureMs = 200;
// At shutdown, how long aborted connections get to give back their last references.
constexpr uint32_t kShutdownDrainTimeoutMs = 10000;
// Keepalive: a half-open connection is detected after idle + count * interval
// (300 + 5 * 30 = 450 s), well within ten minutes, and then closed as a reset.
constexpr int kKeepAliveIdleSeconds = 300;
constexpr int kKeepAliveIntervalSeconds = 30;
constexpr int kKeepAliveProbeCount = 5;
// Data sent and not acknowledged for this long (a peer that stopped reading)
// fails the connection, so that a close waiting for its writes does not wait forever.
constexpr unsigned kSendTimeoutMs = 120000;

uintptr_t KeyOf(CSocketServer::Socket* socket) { return reinterpret_cast<uintptr_t>(socket); }
}  // namespace

void CSocketServer::SocketList::Push(Socket* socket) {
  socket->prev_ = nullptr;
  socket->next_ = head;
  if (head) head->prev_ = socket;
  head = socket;
  socket->list_ = this;
  ++count;
}

void CSocketServer::SocketList::Remove(Socket* socket) {
  if (socket->list_ != this) return;
  if (socket->prev_) socket->prev_->next_ = socket->next_;
  else head = socket->next_;
  if (socket->next_) socket->next_->prev_ = socket->prev_;
  socket->next_ = socket->prev_ = nullptr;
  socket->list_ = nullptr;
  --count;
}

CSocketServer::Socket* CSocketServer::SocketList::PopHead() {
  Socket* socket = head;
  if (socket) Remove(socket);
  return socket;
}

CSocketServer::CSocketServer(CSharedCriticalSection& lockFactory, IOPool& ioPool, const Config& config)
    : CThread("nv-accept"),
      CIOBuffer::Allocator(config.bufferSize, config.maxFreeBuffers),
      lockFactory_(lockFactory),
      lock_(lockFactory.GetCriticalSectionForNumber(reinterpret_cast<uintptr_t>(this))),
      ioPool_(ioPool),
      config_(config),
      probes_(0, config.maxFreeBuffers) {}

CSocketServer::~CSocketServer() {
  if (Started()) {
    InitiateShutdown();
    Join();
  }
  ReleaseSockets();
  Flush();
}

bool CSocketServer::IsListening() { return listening_.load() >= 0; }

uint16_t CSocketServer::ListeningPort() { return boundPort_.load(); }

size_t CSocketServer::ActiveSocketCount() {
  CCriticalSection::Owner hold(lock_);
  return active_.count;
}

size_t CSocketServer::FreeSocketCount() {
  CCriticalSection::Owner hold(lock_);
  return free_.count;
}

void CSocketServer::StartAcceptingConnections() {
  if (listening_.load() >= 0) return;
  OnStartAcceptingConnections();
  const int fd = CreateListeningSocket(config_.address, config_.port);
  if (fd < 0) return;
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) boundPort_.store(ntohs(bound.sin_port));
  listening_.store(fd);
  acceptConnections_.Set();
}

void CSocketServer::StopAcceptingConnections() {
  {
    std::lock_guard<std::mutex> hold(acceptLock_);
    const int fd = listening_.exchange(-1);
    if (fd < 0) return;
    acceptConnections_.Reset();
    // shutdown() wakes the accept thread out of accept(); close() alone would not.
    ::shutdown(fd, SHUT_RDWR);
    // While the accept thread works on the descriptor it closes it itself, so that
    // the number cannot be reused under its accept().
    if (acceptingOn_ != fd && ::close(fd) != 0)
      OnError("CSocketServer::StopAcceptingConnections() - closesocket - " + GetLastErrorMessage(errno));
  }
  OnStopAcceptingConnections();
}

int CSocketServer::CreateListeningSocket(uint32_t address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw CWin32Exception("CSocket::CreateListeningSocket()", errno);
  // A restart must listen again at once, while the last run's connections sit
  // in TIME-WAIT; a port another program listens on is still refused.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(address);
  local.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    lastError_.store(errno);
    ::close(fd);
    return -1;
  }
  if (::listen(fd, kListenBacklog) != 0) {
    const int error = errno;
    ::close(fd);
    throw CWin32Exception("CSocket::Listen()", error);
  }
  return fd;
}

void CSocketServer::InitiateShutdown() {
  StopAcceptingConnections();
  std::vector<Socket*> sockets;
  {
    CCriticalSection::Owner hold(lock_);
    closingAll_ = true;
    for (Socket* socket = active_.head; socket; socket = socket->next_) {
      // Only sockets still alive: one whose count reached 0 is being released.
      int32_t count = socket->ref_.load();
      while (count > 0 && !socket->ref_.compare_exchange_weak(count, count + 1)) {
      }
      if (count > 0) sockets.push_back(socket);
    }
  }
  for (Socket* socket : sockets) {
    socket->AbortiveClose();
    socket->Release();
  }
  shutdown_.Set();
  OnShutdownInitiated();
}

void CSocketServer::WaitForShutdownToComplete() {
  InitiateShutdown();
  if (Started()) Wait();
  {
    CCriticalSection::Owner hold(lock_);
    if (active_.count == 0) socketsDrained_.Set();
    else socketsDrained_.Reset();
  }
  socketsDrained_.Wait(kShutdownDrainTimeoutMs);
  ReleaseSockets();
}

int CSocketServer::Run() {
  try {
    while (!shutdown_.IsSet()) {
      const auto signalled = CEvent::WaitAny({&shutdown_, &acceptConnections_}, CEvent::kInfinite);
      if (!signalled || *signalled == 0) break;
      int listening = -1;
      {
        std::lock_guard<std::mutex> hold(acceptLock_);
        listening = listening_.load();
        acceptingOn_ = listening;
      }
      if (listening >= 0) AcceptConnections(listening);
      std::lock_guard<std::mutex> hold(acceptLock_);
      acceptingOn_ = -1;
      if (listening >= 0 && listening_.load() != listening) ::close(listening);
      if (listening_.load() < 0) acceptConnections_.Reset();
    }
  } catch (const CException& e) {
    OnError("CSocketServer::Run() - Exception: " + e.Where() + " - " + e.Message());
  } catch (...) {
    OnError("CSocketServer::Run() - Unexpected exception");
  }
  OnShutdownComplete();
  return 0;
}

void CSocketServer::AcceptConnections(int listening) {
  while (!shutdown_.IsSet() && listening_.load() == listening) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // Taken only now: the thread waits for connections holding no buffer.
      CIOBuffer* address = nullptr;
      try {
        address = Allocate();
        address->AddData(reinterpret_cast<const char*>(&peer), std::min<uint32_t>(length, address->GetSize()));
        ConfigureAccepted(fd);
        if (Socket* socket = AllocateSocket(fd)) {
          OnConnectionEstablished(socket, address);
          socket->Release();
        }
      } catch (...) {
        if (address) address->Release();
        else ::close(fd);  // out of memory before any socket owned it
        throw;
      }
      address->Release();
      continue;
    }
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED) continue;
    if (listening_.load() != listening) break;  // StopAcceptingConnections closed it: silent
    OnError("CSocketServer::Run() - WSAAccept:" + GetLastErrorMessage(error));
    // Out of descriptors (EMFILE/ENFILE) or another failure: existing connections
    // go on; try again after a pause rather than spin on the waiting connection.
    shutdown_.Wait(kAcceptPauseAfterFailureMs);
  }
}

void CSocketServer::ConfigureAccepted(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof kKeepAliveIdleSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof kKeepAliveIntervalSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbeCount, sizeof kKeepAliveProbeCount);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kSendTimeoutMs, sizeof kSendTimeoutMs);
  // Answers are single small writes; waiting for Nagle would only add latency.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

CSocketServer::Socket* CSocketServer::AllocateSocket(int fd) {
  CCriticalSection::Owner hold(lock_);
  // Accepted just as a shutdown swept the open connections: it would be missed
  // by the sweep and hold the shutdown until its time-out.
  if (closingAll_) {
    ::close(fd);
    return nullptr;
  }
  Socket* socket = free_.PopHead();
  if (socket) {
    socket->Attach(fd);
  } else {
    if (fd < 0) throw CException("CSocketServer::Socket::Socket()", "Invalid socket");
    socket = new Socket(*this, fd);
    OnConnectionCreated();
  }
  OnSocketAllocated(socket);
  active_.Push(socket);
  try {
    ioPool_.Port().AssociateDevice(fd, KeyOf(socket));
  } catch (...) {
    active_.Remove(socket);
    socket->fd_.store(-1);
    ::close(fd);
    OnSocketReleased(socket);
    delete socket;
    throw;
  }
  return socket;
}

void CSocketServer::ReleaseSocket(Socket* socket) {
  if (!socket) throw CException("CSocketServer::ReleaseSocket()", "pSocket is null");
  OnSocketReleased(socket);
  CCriticalSection::Owner hold(lock_);
  active_.Remove(socket);
  if (config_.maxFreeSockets != 0 && free_.count >= config_.maxFreeSockets) {
    delete socket;
    OnConnectionDestroyed();
  } else {
    free_.Push(socket);
  }
  if (active_.count == 0) socketsDrained_.Set();
}

void CSocketServer::ReleaseSockets() {
  CCriticalSection::Owner hold(lock_);
  // Connections still held after the drain time-out are given up: their
  // objects stay allocated (a late completion may still name them).
  if (active_.count != 0) OnError("CSocketServer::ReleaseSockets() - Leaked sockets");
  while (Socket* socket = free_.PopHead()) {
    delete socket;
    OnConnectionDestroyed();
  }
}

void CSocketServer::PostIoOperation(Socket* socket, CIOBuffer* buffer, Operation operation) {
  buffer->SetOperation(operation);
  buffer->AddRef();
  socket->AddRef();
  ioPool_.Port().PostStatus(KeyOf(socket), 0, buffer->AsOverlapped());
}

void CSocketServer::IssueRead(Socket* socket, CIOBuffer* buffer, bool zeroByte, bool takeAtOnce) {
  socket->AddRef();
  buffer->SetOperation(zeroByte ? kZeroByteReadCompleted : kReadCompleted);
  if (zeroByte) buffer->SetupZeroByteRead();
  else buffer->SetupRead();
  buffer->AddRef();
  int error = 0;
  uint32_t received = 0;
  {
    CCriticalSection::Owner hold(socket->lock_);
    if (!zeroByte) buffer->SetSequenceNumber(socket->readSequence_++);
    const int fd = socket->fd_.load();
    error = fd < 0 ? ENOTSOCK
                   : ioPool_.Port().Receive(fd, buffer->GetWSABUF().buf, buffer->GetWSABUF().len, buffer->AsOverlapped(),
                                            takeAtOnce ? &received : nullptr);
  }
  // Handled after the lock is left, as a worker would: handling may issue the next read.
  if (error == CIOCompletionPort::kReceivedAtOnce) {
    ReadDone(socket, buffer, received);
    buffer->Release();
    socket->Release();
    return;
  }
  if (error == CIOCompletionPort::kNothingAtOnce) {
    // The edge that woke the zero-byte receive came for bytes an earlier
    // receive already took: wait for the next ones without the buffer.
    buffer->Release();
    socket->Read(nullptr, false);
    socket->Release();
    return;
  }
  if (error != 0) {
    HandleIoError(socket, buffer, zeroByte ? kZeroByteReadError : kReadError, error);
    buffer->Release();
    socket->Release();
  }
}

void CSocketServer::IssueWrite(Socket* socket, CIOBuffer* buffer) {
  socket->AddRef();
  buffer->SetOperation(kWriteCompleted);
  buffer->SetupWrite();
  buffer->AddRef();
  std::vector<std::pair<CIOBuffer*, int>> failed;
  std::vector<CIOBuffer*> sentAtOnce;
  {
    CCriticalSection::Owner hold(socket->lock_);
    auto issue = [&](CIOBuffer* next) {
      const int fd = socket->fd_.load();
      const int result = fd < 0 ? ENOTSOCK
                                : ioPool_.Port().Send(fd, next->GetWSABUF().buf, next->GetWSABUF().len, next->AsOverlapped());
      if (result == CIOCompletionPort::kSentAtOnce) sentAtOnce.push_back(next);
      else if (result != 0) failed.emplace_back(next, result);
      ++socket->nextWriteToIssue_;
    };
    if (!config_.useSequenceNumbers || socket->fd_.load() < 0) {
      // A closed socket fails the write at once: holding it would wait for a turn that never comes.
      issue(buffer);
    } else if (socket->heldWrites_.empty() && buffer->GetSequenceNumber() == socket->nextWriteToIssue_) {
      issue(buffer);  // its turn, as nearly every answer is: nothing to hold it in
    } else {
      socket->heldWrites_.emplace(buffer->GetSequenceNumber(), buffer);
      for (auto it = socket->heldWrites_.begin();
           it != socket->heldWrites_.end() && it->first == socket->nextWriteToIssue_;
           it = socket->heldWrites_.begin()) {
        CIOBuffer* next = it->second;
        socket->heldWrites_.erase(it);
        issue(next);
      }
    }
  }
  // Handled after the lock is left: completion and error handling may drop
  // the last references. A send that left at once is completed here, by the
  // issuing thread, instead of by a worker woken for it.
  for (CIOBuffer* next : sentAtOnce) {
    WriteDone(socket, next, next->GetWSABUF().len);
    next->Release();
    socket->Release();
  }
  for (auto [next, error] : failed) {
    HandleIoError(socket, next, kWriteError, error);
    socket->WriteFinished();
    next->Release();
    socket->Release();
  }
}

void CSocketServer::HandleIoError(Socket* socket, CIOBuffer* buffer, ErrorKind kind, int error) {
  switch (error) {
    case ESHUTDOWN:
      socket->ClientClose();
      break;
    case ECONNABORTED:
    case ECONNRESET:
    case EPIPE:
      HandleReset(socket, error);
      break;
    case ENOTSOCK:
      if (!socket->IsOpen()) break;
      [[fallthrough]];
    default:
      OnConnectionError(kind, socket, buffer, error);
  }
}

void CSocketServer::HandleReset(Socket* socket, int error) {
  CCriticalSection::Owner hold(socket->lock_);
  if (!socket->IsOpen()) return;
  OnConnectionReset(socket, error);
  socket->InternalClose();
}

void CSocketServer::HandleOperation(Socket* socket, CIOBuffer* buffer, uint32_t bytes, int error) {
  if (!buffer) {
    OnError("CSocketServer::HandleOperation() - Unexpected - pBuffer is 0");
    return;
  }
  switch (buffer->GetOperation()) {
    case kZeroByteReadRequest:
      IssueRead(socket, buffer, true);
      break;
    case kZeroByteReadCompleted: {
      // A failed wait has closed the connection already (see the IO worker).
      if (error != 0) break;
      // Data is there: the probe makes way for a receive buffer.
      CIOBuffer* receive = nullptr;
      try {
        receive = Allocate();
      } catch (const CException& e) {
        // Out of memory ends this connection, not the IO thread.
        OnError("CSocketServer::HandleOperation() - " + e.Message());
        socket->Close();
        break;
      }
      // The probe said the bytes are there: they are taken by this thread.
      if (FilterReadRequest(socket, &receive)) IssueRead(socket, receive, false, true);
      receive->Release();
      break;
    }
    case kReadRequest:
      if (FilterReadRequest(socket, &buffer)) IssueRead(socket, buffer, false);
      break;
    case kReadCompleted:
      if (bytes != 0) ReadDone(socket, buffer, bytes);
      else if (FilterReadCompleted(socket, &buffer) && error == 0) socket->ClientClose();
      break;
    case kWriteRequest:
      if (FilterWriteRequest(socket, &buffer)) IssueWrite(socket, buffer);
      break;
    case kWriteCompleted:
      WriteDone(socket, buffer, bytes);
      break;
    case kFilteredReadRequest:
      IssueRead(socket, buffer, false);
      break;
    case kFilteredReadCompleted:
      buffer->Use(bytes);
      if (buffer->GetUsed() != 0) ReadCompleted(socket, buffer);
      break;
    case kFilteredWriteRequest:
      IssueWrite(socket, buffer);
      break;
    case kFilteredWriteCompleted:
      WriteCompleted(socket, buffer);
      socket->WriteFinished();
      break;
    default:
      OnError("CSocketServer::HandleOperation() - Unexpected operation");
      break;
  }
  // The buffer first: once the socket's last reference goes, shutdown may free every buffer.
  buffer->Release();
  socket->Release();
}

void CSocketServer::ReadDone(Socket* socket, CIOBuffer*& buffer, uint32_t bytes) {
  buffer->Use(bytes);
  if (FilterReadCompleted(socket, &buffer)) ReadCompleted(socket, buffer);
}

void CSocketServer::WriteDone(Socket* socket, CIOBuffer*& buffer, uint32_t bytes) {
  buffer->Use(bytes);
  if (FilterWriteCompleted(socket, &buffer)) {
    WriteCompleted(socket, buffer);
    socket->WriteFinished();
  }
}

void CSocketServer::WriteCompleted(Socket* /*socket*/, CIOBuffer* buffer) {
  if (buffer->GetUsed() != buffer->GetWSABUF().len)
    OnError("CSocketServer::WriteCompleted - Socket write where not all data was written");
}

}  // namespace norvane::gprs

// CSocketServer::Socket: one connection's handle, reference count, close rules
// and write ordering.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "gprs/gprs_exception.h"
#include "gprs/socket_server.h"

namespace norvane::gprs {

CSocketServer::Socket::Socket(CSocketServer& server, int fd)
    : server_(server),
      lock_(server.lockFactory_.GetCriticalSectionForNumber(reinterpret_cast<uintptr_t>(this))),
      fd_(fd),
      userData_(server.config_.userDataSlots, nullptr) {}

void CSocketServer::Socket::Attach(int fd) {
  CCriticalSection::Owner hold(lock_);
  if (fd_.load() >= 0) throw CException("CSocketServer::Socket::Attach()", "Socket already attached");
  fd_.store(fd);
  std::fill(userData_.begin(), userData_.end(), nullptr);
  pendingWrites_.store(0);
  readShutdown_ = writeShutdown_ = deferredSendShutdown_ = deferredClose_ = closingNotified_ = false;
  clientClosed_.store(false);
  readSequence_ = writeSequence_ = nextWriteToIssue_ = 0;
  heldWrites_.clear();
  ref_.fetch_add(1);
}

void* CSocketServer::Socket::GetUserPtr(size_t slot) const { return userData_.at(slot); }

void CSocketServer::Socket::SetUserPtr(size_t slot, void* pointer) { userData_.at(slot) = pointer; }

bool CSocketServer::Socket::Read(CIOBuffer* buffer, bool throwOnFailure) {
  if (!IsOpen()) {
    if (throwOnFailure) throw CException("CSocketServer::Socket::Read()", "Socket is closed");
    return false;
  }
  // Bytes of an unfinished message stay in their buffer, which waits for the rest.
  const bool probe = server_.config_.postZeroByteReads && (!buffer || buffer->GetUsed() == 0);
  if (probe) {
    // Issued here rather than posted to a worker: a zero-byte receive only
    // parks (or posts its completion), so no handling runs on this thread.
    buffer = server_.probes_.Allocate();
    server_.IssueRead(this, buffer, true);
  } else {
    if (buffer) buffer->AddRef();
    else buffer = server_.Allocate();
    server_.PostIoOperation(this, buffer, kReadRequest);
  }
  buffer->Release();
  return true;
}

bool CSocketServer::Socket::ContinueReading(CIOBuffer* buffer) {
  if (!buffer || buffer->GetUsed() == 0) return Read(buffer, false);
  if (!IsOpen()) return false;
  server_.PostIoOperation(this, buffer, kFilteredReadCompleted);
  return true;
}

bool CSocketServer::Socket::Write(std::string_view bytes, bool throwOnFailure) {
  CIOBuffer* buffer = nullptr;
  {
    CCriticalSection::Owner hold(lock_);
    const char* failure = !IsOpen() ? "Socket is closed" : writeShutdown_ ? "Socket is shutdown" : nullptr;
    if (failure) {
      if (throwOnFailure) throw CException("CSocketServer::Socket::Write()", failure);
      return false;
    }
    buffer = server_.Allocate();
    try {
      if (bytes.size() > buffer->GetSize()) throw CException("CIOBuffer::AddData", "Not enough space in buffer");
      buffer->AddData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } catch (...) {
      buffer->Release();
      throw;
    }
    pendingWrites_.fetch_add(1);
    // Numbered under the lock, so numbers follow the order of Write calls;
    // the send keeps to them whatever thread issues it.
    buffer->SetSequenceNumber(writeSequence_++);
  }
  // Issued on the caller's thread rather than posted to an I/O worker: an
  // answer that leaves at once then costs no hand-off at all.
  buffer->SetOperation(kWriteRequest);
  if (server_.FilterWriteRequest(this, &buffer)) server_.IssueWrite(this, buffer);
  buffer->Release();
  return true;
}

void CSocketServer::Socket::Shutdown(int how) {
  if (!server_.FilterSocketShutdown(this, how)) return;
  CCriticalSection::Owner hold(lock_);
  if (how == SHUT_RD || how == SHUT_RDWR) readShutdown_ = true;
  if (how == SHUT_WR || how == SHUT_RDWR) writeShutdown_ = true;
  if (pendingWrites_.load() > 0) {
    // The reply still in flight must go out: stop sending once it has.
    if (how == SHUT_WR || how == SHUT_RDWR) deferredSendShutdown_ = true;
    if (how == SHUT_WR) return;
    how = SHUT_RD;
  }
  ShutdownHandle(how);
}

void CSocketServer::Socket::ShutdownHandle(int how) {
  const int fd = fd_.load();
  if (fd >= 0 && ::shutdown(fd, how) != 0 && errno != ENOTCONN)
    server_.OnError("CSocketServer::Server::Shutdown() - " + GetLastErrorMessage(errno));
}

void CSocketServer::Socket::WriteFinished() {
  CCriticalSection::Owner hold(lock_);
  if (pendingWrites_.fetch_sub(1) != 1) return;
  if (deferredSendShutdown_) {
    deferredSendShutdown_ = false;
    ShutdownHandle(SHUT_WR);
  }
  if (deferredClose_) InternalClose();
}

void CSocketServer::Socket::ClientClose() {
  if (clientClosed_.exchange(true)) return;
  Shutdown(SHUT_RD);
  server_.OnConnectionClientClose(this);
}

void CSocketServer::Socket::Close() {
  CCriticalSection::Owner hold(lock_);
  if (!IsOpen() || !server_.FilterSocketClose(this)) return;
  // A reply still in flight (such as the refusal of an over-long line) goes out
  // first; the last write to finish closes. A peer that never takes it is cut
  // off by the send time-out, which fails the write.
  if (pendingWrites_.load() > 0) {
    deferredClose_ = true;
    readShutdown_ = true;
    ShutdownHandle(SHUT_RD);
    return;
  }
  InternalClose();
}

void CSocketServer::Socket::AbortiveClose() {
  CCriticalSection::Owner hold(lock_);
  const int fd = fd_.load();
  if (fd < 0) return;
  const linger abort{1, 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0)
    server_.OnError("CSocketServer::Socket::AbortiveClose() - setsockopt(SO_LINGER) - " + GetLastErrorMessage(errno));
  InternalClose();
}

void CSocketServer::Socket::InternalClose() {
  CCriticalSection::Owner hold(lock_);
  const int fd = fd_.load();
  if (fd < 0) return;
  // Parked operations complete (cancelled) before the number can be reused.
  server_.ioPool_.Port().CancelDevice(fd);
  if (::close(fd) != 0)
    server_.OnError("CSocketServer::Socket::InternalClose() - closesocket - " + GetLastErrorMessage(errno));
  fd_.store(-1);
  readShutdown_ = writeShutdown_ = true;
  deferredSendShutdown_ = deferredClose_ = false;
  // Writes still waiting for their turn will never be issued: complete them as cancelled.
  for (auto& [number, buffer] : heldWrites_)
    server_.ioPool_.Port().PostFailure(reinterpret_cast<uintptr_t>(this), 0, buffer->AsOverlapped(), ECANCELED);
  heldWrites_.clear();
  server_.OnConnectionClosed(this);
}

void CSocketServer::Socket::AddRef() {
  if (ref_.fetch_add(1) + 1 == 1)
    throw CException("CSocketServer::Socket::AddRef()",
                     "Reference count incremented from 0 - usually because you're calling AddRef() on the socket passed "
                     "to you in OnSocketReleased() and that's not allowed.");
}

void CSocketServer::Socket::Release() {
  if (ref_.fetch_sub(1) != 1) return;
  for (;;) {
    if (!IsOpen()) {
      server_.ReleaseSocket(this);
      return;
    }
    ref_.fetch_add(1);
    bool keptAlive = false;
    bool notify = false;
    {
      CCriticalSection::Owner hold(lock_);
      if (!closingNotified_) {
        closingNotified_ = true;
        notify = true;
      }
    }
    if (notify) keptAlive = server_.OnConnectionClosing(this);
    if (!keptAlive) AbortiveClose();
    if (ref_.fetch_sub(1) != 1) return;
  }
}

}  // namespace norvane::gprs

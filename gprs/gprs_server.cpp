#include "gprs/gprs_server.h"

#include <cstdio>
#include <cstring>

#include "gprs/gprs_exception.h"
#include "gprs/message_framing.h"
#include "gprs/trace_sink.h"

namespace norvane::gprs {
namespace {
std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}
}  // namespace

GprsServer::GprsServer(CSharedCriticalSection& lockFactory, IOPool& ioPool, const Config& config, CXThreadPool& businessPool)
    : CSocketServer(lockFactory, ioPool, config), businessPool_(businessPool) {}

GprsServer::~GprsServer() {
  if (Started()) WaitForShutdownToComplete();
  Flush();
}

void GprsServer::OnStartAcceptingConnections() { TraceSink("OnStartAcceptingConnections"); }
void GprsServer::OnStopAcceptingConnections() { TraceSink("OnStopAcceptingConnections"); }
void GprsServer::OnShutdownInitiated() { TraceSink("OnShutdownInitiated"); }
void GprsServer::OnShutdownComplete() { TraceSink("OnShutdownComplete"); }
void GprsServer::OnConnectionCreated() { TraceSink("OnConnectionCreated"); }
void GprsServer::OnConnectionDestroyed() { TraceSink("OnConnectionDestroyed"); }
void GprsServer::OnBufferCreated() { TraceSink("OnBufferCreated"); }
void GprsServer::OnBufferAllocated() { TraceSink("OnBufferAllocated"); }
void GprsServer::OnBufferReleased() { TraceSink("OnBufferReleased"); }
void GprsServer::OnBufferDestroyed() { TraceSink("OnBufferDestroyed"); }

void GprsServer::OnSocketAllocated(Socket* socket) {
  socket->SetUserPtr(businessPool_.PerConnectionDataIndex(), new ConnectionData);
}

void GprsServer::OnConnectionEstablished(Socket* socket, CIOBuffer* address) {
  TraceSink("OnConnectionEstablished");
  businessPool_.DoDispatch(socket, address, kConnectionEstablished);
}

void GprsServer::OnConnectionClientClose(Socket* socket) {
  TraceSink("OnConnectionClientClose");
  businessPool_.DoDispatch(socket, nullptr, kConnectionClosing);
}

void GprsServer::OnConnectionReset(Socket* /*socket*/, int error) {
  if (TraceEnabled()) TraceSink("OnConnectionReset: " + GetLastErrorMessage(error));
}

bool GprsServer::OnConnectionClosing(Socket* socket) {
  TraceSink("OnConnectionClosing");
  businessPool_.DoDispatch(socket, nullptr, kConnectionClosing);
  return true;
}

void GprsServer::OnConnectionClosed(Socket* socket) { businessPool_.DoDispatch(socket, nullptr, kConnectionClosed); }

void GprsServer::OnSocketReleased(Socket* socket) {
  const size_t slot = businessPool_.PerConnectionDataIndex();
  delete static_cast<ConnectionData*>(socket->GetUserPtr(slot));
  socket->SetUserPtr(slot, nullptr);
}

void GprsServer::OnConnectionError(ErrorKind kind, Socket* socket, CIOBuffer* buffer, int error) {
  if (!TraceEnabled()) return;
  const char* what = kind == kZeroByteReadError ? " Zero Byte Read Error:" : kind == kReadError ? " Read Error:" : " Write Error:";
  TraceSink("OnConnectionError - Socket = " + PointerText(socket) + " Buffer = " + PointerText(buffer) + what +
            GetLastErrorMessage(error));
}

void GprsServer::OnError(const std::string& message) { TraceSink("OnError - " + message); }

void GprsServer::ReadCompleted(Socket* socket, CIOBuffer* buffer) {
  try {
    socket->Read(FrameMessages(socket, buffer), false);
  } catch (const CException& e) {
    TraceSink("ReadCompleted - Exception - " + e.Where() + " - " + e.Message());
    socket->Shutdown(2);
  } catch (...) {
    TraceSink("ReadCompleted - Unexpected exception");
    socket->Shutdown(2);
  }
}

CIOBuffer* GprsServer::FrameMessages(Socket* socket, CIOBuffer* buffer) {
  const std::string_view buffered(buffer->GetBuffer(), buffer->GetUsed());
  const FramingResult framed = CutMessages(buffered, buffer->GetSize());
  if (framed.messages.size() == 1 && framed.consumed == buffered.size()) {
    TraceSink("Got complete, distinct, message");
    // A message that fills the whole buffer goes without its NUL: the handler does not need it.
    if (buffer->GetUsed() < buffer->GetSize()) buffer->AddData('\0');
    businessPool_.DoDispatch(socket, buffer, kMessageReceived);
    return nullptr;
  }
  for (const std::string_view message : framed.messages) {
    TraceSink("Got message plus extra data");
    CIOBuffer* copy = Allocate();
    try {
      copy->AddData(message.data(), static_cast<uint32_t>(message.size()));
      if (copy->GetUsed() < copy->GetSize()) copy->AddData('\0');
      businessPool_.DoDispatch(socket, copy, kMessageReceived);
    } catch (...) {
      copy->Release();
      throw;
    }
    copy->Release();
  }
  if (framed.consumed > 0) {
    char* data = buffer->GetBuffer();
    const uint32_t rest = buffer->GetUsed() - static_cast<uint32_t>(framed.consumed);
    std::memmove(data, data + framed.consumed, rest);
    buffer->Empty();
    buffer->Use(rest);
  }
  if (framed.tooMuchData) {
    TraceSink("Too much data!");
    socket->Write(kTooMuchDataReply, true);
    socket->Shutdown(2);
    buffer->Empty();
  }
  return buffer;
}

}  // namespace norvane::gprs

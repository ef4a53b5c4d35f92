/*
 * Turns socket callbacks into work for the business pool: connection events are dispatched as they
 * come, and received bytes are first cut into messages. ReadCompleted drives the receive path,
 * HandOverMessages dispatches as many messages as the read flow has room for, and Dispatch copies
 * each into its own buffer. Every connection carries a ConnectionData in the pool's user-data
 * slot, from socket allocation to release. The remaining callbacks only trace.
 */
#include "gprs/gprs_server.h"

#include <algorithm>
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
    : CSocketServer(lockFactory, ioPool, config),
      businessPool_(businessPool),
      messageBuffers_(kMessageBufferBytes, kMaxFreeMessageBuffers) {}

GprsServer::~GprsServer() {
  // Shutdown has to finish while this object is still a GprsServer; in the base destructor,
  // callbacks would no longer reach these overrides.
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
  // The slot owns this object until OnSocketReleased deletes it.
  socket->SetUserPtr(businessPool_.PerConnectionDataIndex(), new ConnectionData);
}

void GprsServer::OnConnectionEstablished(Socket* socket, CIOBuffer* address) {
  TraceSink("OnConnectionEstablished");
  businessPool_.DoDispatch(socket, address, kConnectionEstablished);
}

void GprsServer::OnConnectionClientClose(Socket* socket) {
  TraceSink("OnConnectionClientClose");
  // Same event as OnConnectionClosing sends, so the event alone does not tell the pool which side
  // closed.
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
  // Cleared so that the slot never keeps a pointer to the deleted data.
  socket->SetUserPtr(slot, nullptr);
}

void GprsServer::OnConnectionError(ErrorKind kind, Socket* socket, CIOBuffer* buffer, int error) {
  // Leaves before the message text is built when nobody traces.
  if (!TraceEnabled()) return;
  const char* what = kind == kZeroByteReadError ? " Zero Byte Read Error:" : kind == kReadError ? " Read Error:" : " Write Error:";
  TraceSink("OnConnectionError - Socket = " + PointerText(socket) + " Buffer = " + PointerText(buffer) + what +
            GetLastErrorMessage(error));
}

void GprsServer::OnError(const std::string& message) { TraceSink("OnError - " + message); }

// Hands over what is complete, then does one of three things: stops because the connection was
// refused, parks the buffer while the flow is full, or goes on receiving. An empty buffer is not
// parked; null is passed in its place. Exceptions end here with the connection closed, since no
// further read would be posted for it.
void GprsServer::ReadCompleted(Socket* socket, CIOBuffer* buffer) {
  try {
    auto& data = *static_cast<ConnectionData*>(socket->GetUserPtr(businessPool_.PerConnectionDataIndex()));
    bool heldBack = false;
    if (!HandOverMessages(socket, data, buffer, heldBack)) return;
    // A business worker resumes reading; meanwhile only bytes of an unfinished message are kept.
    if (data.Flow().ParkWhenFull(buffer->GetUsed() != 0 ? buffer : nullptr)) return;
    // Room came back between the hand-over and the parking: the messages held
    // back go first, or they would wait for the tracker's next bytes.
    if (heldBack) socket->ContinueReading(buffer);
    else socket->Read(buffer, false);
  } catch (const CException& e) {
    TraceSink("ReadCompleted - Exception - " + e.Where() + " - " + e.Message());
    socket->Close();
  } catch (...) {
    TraceSink("ReadCompleted - Unexpected exception");
    socket->Close();
  }
}

bool GprsServer::HandOverMessages(Socket* socket, ConnectionData& data, CIOBuffer* buffer, bool& heldBack) {
  const std::string_view buffered(buffer->GetBuffer(), buffer->GetUsed());
  const FramingResult framed = CutMessages(buffered, buffer->GetSize());
  // With five complete messages and room for three, three are dispatched, two stay in the buffer
  // and heldBack becomes true.
  const size_t count = std::min<size_t>(framed.messages.size(), data.Flow().Room());
  heldBack = count < framed.messages.size();
  size_t consumed = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view message = framed.messages[i];
    Dispatch(socket, data, message);
    // The messages are views into the buffer, so this is the offset just past the last one
    // dispatched, including any bytes before it that belong to no message.
    consumed = static_cast<size_t>(message.data() + message.size() - buffered.data());
  }
  if (consumed > 0) {
    char* bytes = buffer->GetBuffer();
    const uint32_t rest = buffer->GetUsed() - static_cast<uint32_t>(consumed);
    // The ranges may overlap, hence memmove. With 100 bytes used and 70 consumed, the last 30 move
    // to the front and become the new used count. Dispatch has copied its messages by then, so
    // overwriting them is harmless.
    std::memmove(bytes, bytes + consumed, rest);
    buffer->Empty();
    buffer->Use(rest);
  }
  // While complete messages are held back, the size verdict waits: dispatching them later may free
  // enough space.
  if (heldBack || !framed.tooMuchData) return true;
  TraceSink("Too much data!");
  // The refusal may meet a connection already closing: that must not end the
  // read path before the close, or the connection would stay open for good.
  socket->Write(kTooMuchDataReply, false);
  socket->Close();  // once the refusal went out
  return false;
}

void GprsServer::Dispatch(Socket* socket, ConnectionData& data, std::string_view message) {
  // A message gets a buffer of its own size class: thousands of tiny messages
  // must not each hold a whole receive buffer.
  CIOBuffer* copy = message.size() < kMessageBufferBytes ? messageBuffers_.Allocate() : Allocate();
  // Counted before the dispatch, because a worker may finish the message before DoDispatch
  // returns.
  data.Flow().MessageDispatched();
  try {
    copy->AddData(message.data(), static_cast<uint32_t>(message.size()));
    // The terminator is added only where it fits: a 255-byte message still has room for it in a
    // 256-byte buffer, but one that fills its buffer goes without.
    if (copy->GetUsed() < copy->GetSize()) copy->AddData('\0');
    businessPool_.DoDispatch(socket, copy, kMessageReceived);
  } catch (...) {
    // Undoes the count taken above. MessageHandled may hand back a buffer through its argument; it
    // is released here instead of being used to resume reading, and the rethrow makes
    // ReadCompleted close the connection.
    CIOBuffer* ignored = nullptr;
    data.Flow().MessageHandled(ignored);
    if (ignored) ignored->Release();
    copy->Release();
    throw;
  }
  // Drops this function's own reference, as the failure branch does before it rethrows.
  copy->Release();
}

}  // namespace norvane::gprs

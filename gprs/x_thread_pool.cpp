/*
 * Carries socket events to worker threads as pool items: the socket pointer travels as the
 * completion key, the event as the byte count and the buffer as the overlapped pointer.
 * DoDispatch() takes a reference on the socket and on any buffer, and Process() gives them back
 * once the event is handled. In between, Handle() turns the event into a handler call and then
 * reads from or closes the socket where the event asks for it.
 */
#include "gprs/x_thread_pool.h"

#include <memory>

#include "gprs/gprs_exception.h"
#include "gprs/socket_address.h"
#include "gprs/trace_sink.h"

namespace norvane::gprs {
namespace {

class CXThreadPoolWorkerThread : public CThreadPool::WorkerThread {
 public:
  CXThreadPoolWorkerThread(CIOCompletionPort& workPort, CEvent& dispatchComplete, CXThreadPool& pool)
      : WorkerThread(workPort, dispatchComplete, pool), pool_(pool) {}

 protected:
  bool Initialise() override {
    TraceSink("CXThreadPoolWorkerThread::Initialise");
    return true;
  }
  void Shutdown() override { TraceSink("CXThreadPoolWorkerThread::Shutdown"); }

  void Process(uintptr_t key, uint32_t event, void* overlapped) override {
    auto* socket = reinterpret_cast<CSocketServer::Socket*>(key);
    CIOBuffer* buffer = overlapped ? CIOBuffer::FromOverlapped(overlapped) : nullptr;
    Guarded(*socket, [&] { Handle(*socket, buffer, static_cast<BusinessEvent>(event)); });
    // Runs even when Handle() dropped the message or threw, so the connection's flow still learns
    // that this message is finished.
    if (event == kMessageReceived) Guarded(*socket, [&] { MessageDone(*socket); });
    // The view given to OnMessage() points into this buffer, so its reference must last until
    // handling is over.
    if (buffer) buffer->Release();
    socket->Release();
  }

 private:
  // A failure in handling ends the connection: a half-handled connection that
  // is neither read nor closed would stay open for good.
  template <typename Work>
  static void Guarded(CSocketServer::Socket& socket, Work&& work) {
    try {
      work();
    } catch (const CException& e) {
      TraceSink("Process - Exception - " + e.Where() + " - " + e.Message());
      socket.Close();
    } catch (...) {
      TraceSink("Process - Unexpected exception");
      socket.Close();
    }
  }

  // The connection's reading may have waited for this message to be handled.
  void MessageDone(CSocketServer::Socket& socket) {
    auto* data = static_cast<ConnectionData*>(socket.GetUserPtr(pool_.PerConnectionDataIndex()));
    CIOBuffer* resumeWith = nullptr;
    // When resumeWith is set, its reference is released here whether ContinueReading() returns or
    // throws.
    if (!data || !data->Flow().MessageHandled(resumeWith)) return;
    try {
      socket.ContinueReading(resumeWith);
    } catch (...) {
      if (resumeWith) resumeWith->Release();
      throw;
    }
    if (resumeWith) resumeWith->Release();
  }

  void Handle(CSocketServer::Socket& socket, CIOBuffer* buffer, BusinessEvent event) {
    auto* data = static_cast<ConnectionData*>(socket.GetUserPtr(pool_.PerConnectionDataIndex()));
    GprsBusinessHandler* handler = pool_.Handler();
    switch (event) {
      case kConnectionEstablished:
        if (data && buffer) data->SetAddress(SocketAddressText(buffer->GetBuffer(), buffer->GetUsed()));
        if (handler && data) {
          handler->OnConnectionOpened(socket, *data);
          // Different workers may take one connection's events, so its end can be handled before
          // its opening. When MarkOpenReported() returns true, the close is reported here, after
          // the open.
          if (data->MarkOpenReported()) handler->OnConnectionClosed(socket, *data);
        }
        // Asked for even without a handler; if the handler throws, this is skipped and Guarded()
        // closes the socket.
        socket.Read(nullptr, true);
        break;
      case kConnectionClosing:
      case kConnectionClosed:
        // The peer's close, our close and the last reference each raise an
        // event; the user hears of the connection's end once.
        if (handler && data && data->MarkEnded()) handler->OnConnectionClosed(socket, *data);
        socket.Close();
        break;
      case kMessageReceived: {
        if (!buffer || !handler || !data || pool_.DroppingMessages()) break;
        std::string_view message(buffer->GetBuffer(), buffer->GetUsed());
        // Framing ends each message with a NUL when the buffer has room for it.
        if (!message.empty() && message.back() == '\0') message.remove_suffix(1);
        handler->OnMessage(socket, *data, message);
        break;
      }
    }
  }

  // The base class's member of the same name is private and typed CThreadPool; this one reaches
  // Handler() and the data index.
  CXThreadPool& pool_;
};

}  // namespace

CXThreadPool::CXThreadPool(CNamedIndex& index, GprsBusinessHandler* handler, const Sizing& sizing)
    : CThreadPool(sizing), slot_(index.Add("CXThreadPool::PerConnectionDataIndex")), handler_(handler) {}

// Waits here, while the overrides and handler_ still exist, because running workers use both; the
// base destructor would wait too late.
CXThreadPool::~CXThreadPool() {
  if (Started()) WaitForShutdownToComplete();
}

void CXThreadPool::DoDispatch(CSocketServer::Socket* socket, CIOBuffer* buffer, BusinessEvent event) {
  if (!buffer && event != kConnectionClosing && event != kConnectionClosed)
    throw CException("CXThreadPool::DoDispatch()", "Unexpected: Only the ConnectionClosing event can have a null pBuffer");
  // Taken before the dispatch, since a worker may finish the item and release its references
  // before Dispatch() returns.
  socket->AddRef();
  if (buffer) buffer->AddRef();
  try {
    Dispatch(reinterpret_cast<uintptr_t>(socket), event, buffer ? buffer->AsOverlapped() : nullptr);
  } catch (...) {
    if (buffer) buffer->Release();
    socket->Release();
    throw;
  }
}

void CXThreadPool::OnThreadStarted() { TraceSink("OnThreadStarted"); }
void CXThreadPool::OnThreadInitialised() { TraceSink("OnThreadInitialised"); }
void CXThreadPool::OnProcessingStarted() { TraceSink("OnProcessingStarted"); }
void CXThreadPool::OnReceivedMessage() { TraceSink("OnReceivedMessage"); }
void CXThreadPool::OnProcessingStopped() { TraceSink("OnProcessingStopped"); }
void CXThreadPool::OnThreadStopped() { TraceSink("OnThreadStopped"); }

CThreadPool::WorkerThread* CXThreadPool::CreateWorkerThread(CIOCompletionPort& workPort, CEvent& dispatchComplete) {
  return new CXThreadPoolWorkerThread(workPort, dispatchComplete, *this);
}

}  // namespace norvane::gprs

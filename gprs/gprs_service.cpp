#include "gprs/gprs_service.h"

#include <sys/resource.h>

#include <fstream>

#include "gprs/critical_section.h"
#include "gprs/gprs_server.h"
#include "gprs/named_index.h"
#include "gprs/trace_sink.h"
#include "gprs/x_thread_pool.h"

namespace norvane::gprs {
namespace {
constexpr uint32_t kBusinessPoolStopTimeoutMs = 10000;

// The most descriptors one process may have at all.
rlim_t KernelDescriptorCeiling() {
  std::ifstream file("/proc/sys/fs/nr_open");
  rlim_t ceiling = 0;
  return file >> ceiling ? ceiling : 1048576;  // the kernel's default
}

}  // namespace

uint64_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? KernelDescriptorCeiling() : limit.rlim_max;
  if (limit.rlim_cur >= wanted) return limit.rlim_cur;
  rlimit next = limit;
  next.rlim_cur = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &next) == 0) return wanted;
  return limit.rlim_cur;
}

class GprsService::IoPool : public CSocketServer::IOPool {
 public:
  IoPool() : CSocketServer::IOPool(0) {}
  ~IoPool() override { Stop(); }

 protected:
  void OnError(const std::string& message) override { TraceSink("OnError - " + message); }
  void OnThreadCreated() override { TraceSink("OnThreadCreated"); }
  void OnThreadDestroyed() override { TraceSink("OnThreadDestroyed"); }
};

GprsService::GprsService() = default;

GprsService::~GprsService() { Stop(); }

bool GprsService::Start(uint16_t port, GprsBusinessHandler* handler, uint32_t address) {
  Stop();
  errorText_.clear();
  RaiseDescriptorLimit();
  index_ = std::make_unique<CNamedIndex>();
  businessPool_ = std::make_unique<CXThreadPool>(*index_, handler);
  businessPool_->Start();
  const size_t slots = index_->Lock();
  ioPool_ = std::make_unique<IoPool>();
  ioPool_->Start();
  locks_ = std::make_unique<CSharedCriticalSection>();
  CSocketServer::Config config;
  config.address = address;
  config.port = port;
  config.userDataSlots = slots;
  // Most trackers are idle most of the time: their connections must not each hold a receive buffer.
  config.postZeroByteReads = true;
  server_ = std::make_unique<GprsServer>(*locks_, *ioPool_, config, *businessPool_);
  server_->Start();
  server_->StartAcceptingConnections();
  if (!server_->IsListening()) {
    errorText_ = kPortInUseMessage;
    Stop();
    return false;
  }
  running_ = true;
  return true;
}

void GprsService::Stop() {
  if (server_ && ioPool_) {
    // Connections end first (their last events still run on the business pool),
    // then the IO threads, then the business pool. Messages still waiting are
    // dropped: no connection is left to answer them, and a stop under a flood
    // or with the database locked must not wait for each of them.
    businessPool_->DropMessages();
    server_->WaitForShutdownToComplete();
    ioPool_->Stop();
    businessPool_->WaitForShutdownToComplete(kBusinessPoolStopTimeoutMs, true);
  }
  server_.reset();
  locks_.reset();
  ioPool_.reset();
  businessPool_.reset();
  index_.reset();
  running_ = false;
}

uint16_t GprsService::Port() const { return server_ ? server_->ListeningPort() : 0; }

size_t GprsService::BuffersInUse() const { return server_ ? server_->ActiveCount() : 0; }

size_t GprsService::ConnectionDataSlot() const { return businessPool_ ? businessPool_->PerConnectionDataIndex() : 0; }

}  // namespace norvane::gprs

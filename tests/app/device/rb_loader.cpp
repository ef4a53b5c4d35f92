#include "tests/app/device/rb_loader.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "tests/device/transfer/kv310_model_answer.h"
#include "tests/device/transfer/rb_receiver.h"

namespace norvane::test {
namespace {

constexpr int kPollSliceMs = 20;
constexpr int kDrainQuietMs = 200;  // rb's last acknowledgement may follow its exit
constexpr size_t kRelayChunkBytes = 4096;

constexpr size_t kTailBytes = 16;

// Moves what is waiting on `from` to `to`, keeping the last bytes moved in
// `tail`; false when `from` has gone.
bool Forward(int from, PtyPair& to, std::string& tail) {
  char buffer[kRelayChunkBytes];
  const ssize_t got = ::read(from, buffer, sizeof buffer);
  if (got <= 0) return false;
  tail.append(buffer, static_cast<size_t>(got));
  if (tail.size() > kTailBytes) tail.erase(0, tail.size() - kTailBytes);
  return to.WriteController(std::string_view(buffer, static_cast<size_t>(got)));
}

}  // namespace

RbLoader::RbLoader(PtyPair& product, std::filesystem::path receiveFolder)
    : product_(product), folder_(std::move(receiveFolder)) {
  thread_ = std::thread([this] { Run(); });
}

RbLoader::~RbLoader() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool RbLoader::AwaitFromProduct(const std::string& text) {
  std::string seen;
  size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepTimeoutMs);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    seen += product_.ReadController(std::chrono::milliseconds(kPollSliceMs), std::chrono::milliseconds(1));
    AnswerModelQueries(seen, answered, product_);
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

void RbLoader::Relay(RbReceiver& rb) {
  auto lastTraffic = std::chrono::steady_clock::now();
  while (!stop_) {
    // Once rb has ended, what the product sends (the restart request) is the loader's again.
    const bool rbRunning = rbStatus_ < 0;
    pollfd fds[2] = {{rbRunning ? product_.controller() : -1, POLLIN, 0}, {rbSide_.controller(), POLLIN, 0}};
    if (::poll(fds, 2, kPollSliceMs) > 0) {
      if ((fds[0].revents & POLLIN) != 0 && Forward(fds[0].fd, rbSide_, fromProduct_)) {
        lastTraffic = std::chrono::steady_clock::now();
      }
      if ((fds[1].revents & POLLIN) != 0 && Forward(fds[1].fd, product_, fromRb_)) {
        lastTraffic = std::chrono::steady_clock::now();
      }
    }
    if (rbStatus_ < 0) rbStatus_ = rb.Wait(0);
    const bool quiet = std::chrono::steady_clock::now() - lastTraffic > std::chrono::milliseconds(kDrainQuietMs);
    if (rbStatus_ >= 0 && quiet) return;
  }
}

void RbLoader::Run() {
  if (!AwaitFromProduct("1\r")) return;
  product_.WriteController("\r\nWaiting for download from COM port\r\n");
  {
    RbReceiver rb(rbSide_.terminalPath(), folder_);
    Relay(rb);
  }
  // rb may still be ending after its last acknowledgement when the product
  // already asks for the restart; the request then went to rb, and is taken
  // from what was relayed (the batch itself ends in a block of zeros).
  const bool askedMeanwhile = fromProduct_.ends_with("2\r");
  if (!askedMeanwhile && !AwaitFromProduct("2\r")) return;
  restartRequested_ = true;
  product_.WriteController("\r\nJump to application, sp!\r\n");
}

}  // namespace norvane::test

/*
 * Plays the loader's side of an update on a worker thread: it waits for "1", replies, passes what
 * the terminal carries to the scripted receiver and sends the answers back, then waits for "2" and
 * confirms the restart. Start launches this script, Join waits for it, and Stop cuts it short
 * through the atomic stop_ flag. The other options are plain fields that the thread reads, so they
 * must be set before Start.
 */
#include "tests/device/transfer/loader_simulator.h"

#include <chrono>

#include "device/transfer/ymodem_block.h"
#include "tests/device/transfer/kv310_model_answer.h"

namespace norvane::test {
namespace {

constexpr int kRequestTimeoutMs = 20000;
constexpr int kBatchTimeoutMs = 60000;
constexpr int kPollMs = 20;
// A waiting receiver repeats its start character about once a second.
constexpr int kStartRepeatMs = 1000;

}  // namespace

using namespace norvane::transfer;

LoaderSimulator::LoaderSimulator(PtyPair& pty, bool answersLoader)
    : pty_(pty), answersLoader_(answersLoader), receiver_(kCrcStart) {}

LoaderSimulator::~LoaderSimulator() { Stop(); }

void LoaderSimulator::Stop() {
  stop_ = true;
  Join();
}

void LoaderSimulator::Start() { thread_ = std::thread([this] { Run(); }); }

void LoaderSimulator::Join() {
  if (thread_.joinable()) thread_.join();
}

bool LoaderSimulator::AwaitText(const std::string& text, int timeoutMs) {
  // The text is gathered over all reads, so a request that arrives in pieces is still found;
  // answered is an offset into it.
  std::string got;
  size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    got += pty_.ReadController(std::chrono::milliseconds(kPollMs), std::chrono::milliseconds(kPollMs));
    if (answersModel_) AnswerModelQueries(got, answered, pty_);
    if (got.find(text) != std::string::npos) return true;
  }
  return false;
}

bool LoaderSimulator::BatchEnded() const {
  const auto& packets = receiver_.packets();
  // The batch closes with one more header block after the EOT. Header, data, EOT is not yet the
  // end; header, data, EOT, SOH is. A repeated EOT does not count either.
  return packets.size() >= 2 && packets[packets.size() - 2].type == kEot && packets.back().type == kSoh;
}

void LoaderSimulator::Run() {
  if (!requestAnswered_) {
    if (!AwaitText("1\r", kRequestTimeoutMs) || !answersLoader_) return;
    pty_.WriteController(kLoaderReadyReply);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBatchTimeoutMs);
  auto nextStart = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstStartMs_);
  while (!stop_ && !BatchEnded() && std::chrono::steady_clock::now() < deadline) {
    const std::string in = pty_.ReadController(std::chrono::milliseconds(kPollMs), std::chrono::milliseconds(0));
    if (!in.empty()) receiver_.Write(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), 0);
    // Offers the start character only now and then, as a real receiver does.
    const bool offerStart = std::chrono::steady_clock::now() >= nextStart;
    if (offerStart) {
      // The largest time point never comes due, so no second offer follows.
      nextStart = asksOnce_ ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartRepeatMs);
    }
    uint8_t out[64];
    // The receiver offers its start character only to a read with a wait above 0. Later reads in
    // the loop use 0 and just drain what is queued.
    int waitMs = offerStart ? 1 : 0;
    int n;
    while ((n = receiver_.Read(out, sizeof out, waitMs)) > 0) {
      pty_.WriteController(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)));
      waitMs = 0;
    }
  }
  // A stop still takes in what the sender wrote before it (a closing CAN, say):
  // the pty hands bytes over a little later, and the test reads the packets next.
  if (stop_) {
    for (;;) {
      const std::string in = pty_.ReadController(std::chrono::milliseconds(kPollMs), std::chrono::milliseconds(0));
      if (in.empty()) break;
      receiver_.Write(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()), 0);
    }
  }
  // After a stop this returns false at once, since AwaitText checks stop_ before it reads, and
  // restartRequested_ stays false.
  if (!AwaitText("2\r", kRequestTimeoutMs)) return;
  restartRequested_ = true;
  pty_.WriteController("Restart ... sp!");
}

}  // namespace norvane::test

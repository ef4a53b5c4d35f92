// The GPRS service against clients that misbehave: over-long lines, floods of
// tiny messages, a stop with work still queued, a restart on the same port.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gprs/gprs_service.h"
#include "gprs/message_framing.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/gprs/recording_handler.h"

namespace norvane::gprs {
namespace {

using test::Eventually;
using test::FakeTracker;
using test::RecordingHandler;
using Clock = std::chrono::steady_clock;

size_t OpenDescriptorCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::string OpenDescriptors() {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    text += entry.path().filename().string() + "->" + std::filesystem::read_symlink(entry.path(), ignored).string() + " ";
  }
  return text;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Holds a reference on each connection from its opening to its end, as report
// intake does to answer later: a connection whose end is never heard stays open.
class ReferenceHoldingHandler : public RecordingHandler {
 public:
  void OnConnectionOpened(CSocketServer::Socket& socket, ConnectionData& data) override {
    socket.AddRef();
    RecordingHandler::OnConnectionOpened(socket, data);
  }
  void OnConnectionClosed(CSocketServer::Socket& socket, ConnectionData& data) override {
    RecordingHandler::OnConnectionClosed(socket, data);
    socket.Release();
  }
};

class OverLongLineTest : public ::testing::TestWithParam<size_t> {};

TEST_P(OverLongLineTest, IsRefusedAndEveryConnectionIsClosedAndReleased) {
  constexpr int kClients = 20;
  ReferenceHoldingHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  {
    // The first connection makes the service's own descriptors (its event port).
    FakeTracker first(service.Port());
    first.Send("$first!");
    ASSERT_EQ(first.Receive(4), "$OK!");
  }
  ASSERT_TRUE(handler.WaitFor([&] { return handler.closed_ == 1; }));
  const size_t descriptorsBefore = OpenDescriptorCount();
  const std::string line(GetParam(), 'x');
  {
    std::vector<std::unique_ptr<FakeTracker>> clients;
    std::vector<std::thread> senders;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<FakeTracker>(service.Port()));
      ASSERT_TRUE(clients.back()->connected());
    }
    // In one burst each; a send into a connection the server closed just fails.
    for (auto& client : clients) senders.emplace_back([&, raw = client.get()] { raw->Send(line); });
    for (auto& sender : senders) sender.join();
    for (auto& client : clients) EXPECT_TRUE(client->WaitForClose());
  }
  EXPECT_TRUE(handler.WaitFor([&] { return handler.closed_ == 1 + kClients; })) << handler.Closed() << " closed";
  EXPECT_EQ(handler.Opened(), 1u + kClients);
  EXPECT_TRUE(Eventually([&] { return OpenDescriptorCount() <= descriptorsBefore; }))
      << OpenDescriptorCount() << " descriptors open, " << descriptorsBefore << " before: " << OpenDescriptors();
  EXPECT_EQ(handler.Messages(), std::vector<std::string>{"$first!"});
  // Still serving.
  FakeTracker after(service.Port());
  after.Send("$still!");
  EXPECT_EQ(after.Receive(4), "$OK!");
}

INSTANTIATE_TEST_SUITE_P(Bytes, OverLongLineTest, ::testing::Values(2047, 3000, 1 << 20));

// Answers only the good tracker; every message costs a little work, as decoding
// and looking up a tracker do.
class FloodedHandler : public RecordingHandler {
 public:
  void OnMessage(CSocketServer::Socket& socket, ConnectionData&, std::string_view message) override {
    ++handled_;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (message == "$good!") socket.Write("$OK!", false);
  }
  std::atomic<size_t> handled_{0};
};

TEST(GprsFlood, TinyMessagesFromOneClientNeitherStarveOthersNorPileUp) {
  FloodedHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  FakeTracker good(service.Port());
  good.Send("$good!");
  ASSERT_EQ(good.Receive(4), "$OK!");
  const size_t residentBefore = ResidentBytes();

  std::atomic<bool> flooding{true};
  std::thread flooder([&] {
    FakeTracker client(service.Port());
    std::string burst;
    for (int i = 0; i < 20000; ++i) burst += "$A!";
    while (flooding.load()) client.Send(burst);
  });
  const auto floodEnds = Clock::now() + std::chrono::seconds(4);
  int answered = 0;
  while (Clock::now() < floodEnds) {
    good.Send("$good!");
    // Within a second, while the flood goes on.
    if (good.Receive(4, 1000) == "$OK!") ++answered;
    else ADD_FAILURE() << "the good tracker got no answer within 1 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const size_t residentDuring = ResidentBytes();
  flooding.store(false);
  service.Stop();  // ends the flooder's connection, so its send returns
  flooder.join();
  EXPECT_GT(answered, 10);
  EXPECT_GT(handler.handled_.load(), 1000u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Sanitizers keep freed memory in quarantine: the bound holds for the product.
  EXPECT_LT(residentDuring, residentBefore + (64u << 20)) << "resident memory grew by "
                                                          << (residentDuring - residentBefore) / (1 << 20) << " MiB";
#else
  (void)residentBefore;
  (void)residentDuring;
#endif
}

// Slow to handle each message, so that a burst leaves many waiting at the stop.
class SlowHandler : public RecordingHandler {
 public:
  void OnMessage(CSocketServer::Socket& socket, ConnectionData& data, std::string_view message) override {
    ++started_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RecordingHandler::OnMessage(socket, data, message);
  }
  std::atomic<size_t> started_{0};
};

TEST(GprsStop, StopWithMessagesWaitingEndsSoonAndHandsNoneOverAfterwards) {
  constexpr int kClients = 8;
  constexpr int kMessagesEach = 2000;  // far more than the workers handle before the drain time-out
  SlowHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  std::vector<std::unique_ptr<FakeTracker>> clients;
  std::string burst;
  for (int i = 0; i < kMessagesEach; ++i) burst += "$report," + std::to_string(i) + "!";
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<FakeTracker>(service.Port()));
    clients.back()->Send(burst);
  }
  ASSERT_TRUE(Eventually([&] { return handler.started_.load() >= 5; }));
  const auto stopStarted = Clock::now();
  service.Stop();
  const auto stopTook = Clock::now() - stopStarted;
  const size_t handledAtStop = handler.started_.load();
  // Past the drain time-out, buffers still queued would have been freed under the workers.
  EXPECT_LT(stopTook, std::chrono::seconds(10));
  EXPECT_LT(handledAtStop, static_cast<size_t>(kClients) * kMessagesEach);
  EXPECT_EQ(handler.Opened(), handler.Closed());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(handler.started_.load(), handledAtStop);
}

TEST(GprsStop, RestartListensOnTheSamePortAtOnce) {
  RecordingHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  const uint16_t port = service.Port();
  {
    // The server closes this one itself, so the connection waits in TIME-WAIT on its side.
    FakeTracker refused(port);
    refused.Send(std::string(1100, 'x'));
    EXPECT_EQ(refused.Receive(kTooMuchDataReply.size()), kTooMuchDataReply);
    EXPECT_TRUE(refused.WaitForClose());
  }
  ASSERT_TRUE(handler.WaitFor([&] { return handler.closed_ == 1; }));
  service.Stop();
  ASSERT_TRUE(service.Start(port, &handler, INADDR_LOOPBACK)) << service.ErrorText();
  FakeTracker tracker(port);
  tracker.Send("$again!");
  EXPECT_EQ(tracker.Receive(4), "$OK!");
}

}  // namespace
}  // namespace norvane::gprs

// The GPRS service end to end over loopback TCP, with a recording handler in
// place of report intake.
#include "gprs/gprs_service.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gprs/gprs_exception.h"
#include "gprs/message_framing.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/gprs/recording_handler.h"

namespace norvane::gprs {
namespace {

using test::FakeTracker;
using test::RecordingHandler;

class GprsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start(0, &handler_, INADDR_LOOPBACK)) << service_.ErrorText(); }
  uint16_t Port() { return service_.Port(); }

  RecordingHandler handler_;
  GprsService service_;
};

TEST_F(GprsServiceTest, MessagesAreFramedDispatchedAndAnswered) {
  FakeTracker tracker(Port());
  ASSERT_TRUE(tracker.connected());
  tracker.Send("$A!$B!");
  EXPECT_EQ(tracker.Receive(8), "$OK!$OK!");
  // A message split over three sends is dispatched once, whole.
  tracker.Send("$12");
  tracker.Send("34,5");
  tracker.Send("6!");
  EXPECT_EQ(tracker.Receive(4), "$OK!");
  tracker.Send("AB");  // two bytes: nothing yet
  tracker.Send("C\r\n");
  EXPECT_EQ(tracker.Receive(4), "$OK!");
  // "$A!" and "$B!" came in one receive and may be handled on two threads in either order.
  auto messages = handler_.Messages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"$1234,56!", "$A!", "$B!", "ABC\r\n"}));
  EXPECT_EQ(handler_.Addresses(), std::vector<std::string>{"127.0.0.1"});
}

TEST_F(GprsServiceTest, LineWithoutTerminatorGetsTheErrorReplyAndIsClosed) {
  FakeTracker tracker(Port());
  tracker.Send(std::string(1023, 'x'));
  EXPECT_EQ(tracker.Receive(kTooMuchDataReply.size()), kTooMuchDataReply);
  EXPECT_TRUE(tracker.WaitForClose());
  EXPECT_TRUE(handler_.WaitFor([&] { return handler_.closed_ == 1; }));
  EXPECT_TRUE(handler_.Messages().empty());
}

TEST_F(GprsServiceTest, FullBufferInOneReceiveIsRefusedNotMistakenForAClose) {
  FakeTracker tracker(Port());
  // All 1,024 bytes may arrive in one receive: still refused with the reply. (A peer
  // that goes on sending after that may see a reset before the reply: the
  // connection is closed with its unread bytes.)
  tracker.Send(std::string(1024, 'y'));
  EXPECT_EQ(tracker.Receive(kTooMuchDataReply.size()), kTooMuchDataReply);
  EXPECT_TRUE(tracker.WaitForClose());
  EXPECT_TRUE(handler_.WaitFor([&] { return handler_.closed_ == 1; }));
  EXPECT_TRUE(handler_.Messages().empty());
}

TEST_F(GprsServiceTest, MessageEndingAtTheLastByteOfTheBufferIsDelivered) {
  FakeTracker tracker(Port());
  const std::string message = std::string(1023, 'm') + "!";
  tracker.Send(message);
  EXPECT_EQ(tracker.Receive(4), "$OK!");
  ASSERT_TRUE(handler_.WaitFor([&] { return handler_.messages_.size() == 1; }));
  EXPECT_EQ(handler_.Messages()[0], message);
}

TEST_F(GprsServiceTest, GarbageIsFramedWithoutHarm) {
  FakeTracker tracker(Port());
  std::string garbage;
  for (int i = 0; i < 600; ++i) garbage.push_back(static_cast<char>((i * 37) % 256));
  tracker.Send(garbage);
  tracker.Send("\r\n$ok!");  // ends whatever the garbage left open
  // Messages of one connection may be handled on several business threads: look for it anywhere.
  ASSERT_TRUE(handler_.WaitFor([&] { return std::count(handler_.messages_.begin(), handler_.messages_.end(), "$ok!") == 1; }));
}

TEST_F(GprsServiceTest, SilentPeerAndResetPeerAreClosedAndReleased) {
  {
    FakeTracker silent(Port());
    FakeTracker resetting(Port());
    ASSERT_TRUE(handler_.WaitFor([&] { return handler_.addresses_.size() == 2; }));
    resetting.Send("$half-a-mess");
    resetting.Reset();
    ASSERT_TRUE(handler_.WaitFor([&] { return handler_.closed_ == 1; }));
    EXPECT_TRUE(handler_.Messages().empty());
  }
  ASSERT_TRUE(handler_.WaitFor([&] { return handler_.closed_ == 2; }));
}

TEST_F(GprsServiceTest, PeerThatNeverReadsDoesNotStallOthers) {
  FakeTracker lazy(Port());
  lazy.SetSmallReceiveBuffer();
  std::string burst;
  for (int i = 0; i < 4000; ++i) burst += "$z!";
  lazy.Send(burst);  // 4,000 answers it never reads
  FakeTracker other(Port());
  other.Send("$q!");
  EXPECT_EQ(other.Receive(4), "$OK!");
}

TEST_F(GprsServiceTest, BurstOfAThousandConnectionsOpenedAndDropped) {
  constexpr size_t kConnections = 1000;
  {
    std::vector<std::unique_ptr<FakeTracker>> trackers;
    for (size_t i = 0; i < kConnections; ++i) {
      trackers.push_back(std::make_unique<FakeTracker>(Port()));
      ASSERT_TRUE(trackers.back()->connected()) << i;
    }
    ASSERT_TRUE(handler_.WaitFor([&] { return handler_.addresses_.size() == kConnections; }, 60000));
    for (size_t i = 0; i < kConnections; i += 2) trackers[i]->Reset();
  }
  ASSERT_TRUE(handler_.WaitFor([&] { return handler_.closed_ == kConnections; }, 60000));
  FakeTracker after(Port());
  after.Send("$still!");
  EXPECT_EQ(after.Receive(4), "$OK!");
}

// Records, per connection, the order in which the handler heard of it. Hearing
// of an opening takes a moment, so that an end handled on another worker at the
// same time would be heard first.
class OrderRecordingHandler : public RecordingHandler {
 public:
  void OnConnectionOpened(CSocketServer::Socket& socket, ConnectionData& data) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Record(data.Id(), 'o');
    RecordingHandler::OnConnectionOpened(socket, data);
  }
  void OnConnectionClosed(CSocketServer::Socket& socket, ConnectionData& data) override {
    Record(data.Id(), 'c');
    RecordingHandler::OnConnectionClosed(socket, data);
  }
  std::map<uint64_t, std::string> Heard() {
    std::lock_guard<std::mutex> hold(lock_);
    return heard_;
  }

 private:
  void Record(uint64_t id, char event) {
    std::lock_guard<std::mutex> hold(lock_);
    heard_[id] += event;
  }
  std::map<uint64_t, std::string> heard_;
};

TEST(GprsService, ConnectionsEndedWhileTheirOpeningIsHandledAreHeardOpenedThenClosedOnce) {
  OrderRecordingHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  constexpr size_t kConnections = 60;
  std::vector<std::unique_ptr<FakeTracker>> trackers;
  for (size_t i = 0; i < kConnections; ++i) {
    trackers.push_back(std::make_unique<FakeTracker>(service.Port()));
    ASSERT_TRUE(trackers.back()->connected());
  }
  ASSERT_TRUE(handler.WaitFor([&] { return !handler.addresses_.empty(); }));
  // Most openings are still queued or being heard: the stop ends them all
  // (connections not yet accepted are never heard of).
  service.Stop();
  const auto heard = handler.Heard();
  EXPECT_FALSE(heard.empty());
  for (const auto& [id, events] : heard) EXPECT_EQ(events, "oc") << "connection " << id;
}

TEST_F(GprsServiceTest, StopWhileReportsStreamInIsClean) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  const uint16_t port = Port();
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      while (!stop.load()) {
        FakeTracker tracker(port);
        for (int i = 0; i < 50 && !stop.load(); ++i) tracker.Send("$r,1,2!");
      }
    });
  }
  ASSERT_TRUE(handler_.WaitFor([&] { return handler_.messages_.size() > 200; }));
  service_.Stop();
  EXPECT_FALSE(service_.IsRunning());
  stop.store(true);
  for (auto& sender : senders) sender.join();
  // Every connection that opened was reported closed: none leaked.
  EXPECT_EQ(handler_.Opened(), handler_.Closed());
}

TEST_F(GprsServiceTest, OutOfDescriptorsKeepsServingAndAcceptsAgainLater) {
  FakeTracker existing(Port());
  existing.Send("$before!");
  ASSERT_EQ(existing.Receive(4), "$OK!");
  // Client sockets made while descriptors are still available; connected after the limit drops.
  constexpr int kLateClients = 3;
  int late[kLateClients];
  for (int& fd : late) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The limit bounds descriptor numbers, not their count: fill every free
  // number below the highest one in use, then allow nothing above it.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
  std::vector<int> fillers;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fillers.push_back(fd);
    if (fd >= highest) {
      highest = fd;
      break;
    }
  }
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(highest) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int fd : late) ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The server cannot accept them (EMFILE) but the existing connection is served.
  existing.Send("$during!");
  EXPECT_EQ(existing.Receive(4), "$OK!");
  // Not all of them got in (a descriptor freed elsewhere in the process may let one through).
  EXPECT_LT(handler_.Opened(), 1u + kLateClients);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  // Descriptors are back: the waiting connections are accepted and served.
  ASSERT_TRUE(handler_.WaitFor([&] { return handler_.addresses_.size() == 1 + kLateClients; }));
  for (int fd : late) {
    ASSERT_EQ(::send(fd, "$late!", 6, MSG_NOSIGNAL), 6);
    char answer[4];
    EXPECT_EQ(::recv(fd, answer, sizeof answer, MSG_WAITALL), 4);
    ::close(fd);
  }
  for (int fd : fillers) ::close(fd);
}

// Checks of Socket::Write made on a business thread, where the service calls them.
class WriteChecksHandler : public RecordingHandler {
 public:
  void OnMessage(CSocketServer::Socket& socket, ConnectionData& data, std::string_view message) override {
    std::vector<std::string> results;
    try {
      socket.Write(std::string(1025, 'x'), true);
      results.push_back("no exception");
    } catch (const CException& e) {
      results.push_back(e.Where() + ": " + e.Message());
    }
    socket.Write(std::string(1024, 'y'), true);  // exactly one buffer: fine
    socket.Shutdown(2);                          // the write above is still pending: only receiving stops
    results.push_back(socket.Write("late", false) ? "written" : "refused");
    try {
      socket.Write("late", true);
    } catch (const CException& e) {
      results.push_back(e.Message());
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      checks_ = results;
    }
    RecordingHandler::OnMessage(socket, data, message);
  }
  std::vector<std::string> checks_;
};

TEST(GprsService, WriteLimitsAndShutdownWithAWritePending) {
  WriteChecksHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  FakeTracker tracker(service.Port());
  tracker.Send("$go!");
  // The pending 1,024 bytes still go out before the send side is shut down.
  EXPECT_EQ(tracker.Receive(1024), std::string(1024, 'y'));
  EXPECT_TRUE(tracker.WaitForClose());
  ASSERT_TRUE(handler.WaitFor([&] { return !handler.checks_.empty(); }));
  std::lock_guard<std::mutex> hold(handler.lock_);
  ASSERT_EQ(handler.checks_.size(), 3u);
  EXPECT_EQ(handler.checks_[0], "CIOBuffer::AddData: Not enough space in buffer");
  EXPECT_EQ(handler.checks_[1], "refused");
  // The stopped receive ends the connection on another business thread, so by now it may be closed too.
  EXPECT_TRUE(handler.checks_[2] == "Socket is shutdown" || handler.checks_[2] == "Socket is closed") << handler.checks_[2];
}

TEST(GprsService, PortInUseGivesTheMessageAndStaysStopped) {
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
  ::listen(blocker, 1);
  RecordingHandler handler;
  GprsService service;
  EXPECT_FALSE(service.Start(ntohs(address.sin_port), &handler, INADDR_LOOPBACK));
  EXPECT_EQ(service.ErrorText(), "IP address or port is in use, Please make sure they are not used by other program.");
  EXPECT_FALSE(service.IsRunning());
  ::close(blocker);
  // A second start after a running one restarts cleanly.
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  FakeTracker tracker(service.Port());
  tracker.Send("$x!");
  EXPECT_EQ(tracker.Receive(4), "$OK!");
}

}  // namespace
}  // namespace norvane::gprs

namespace norvane::gprs {
namespace {

// Each tracker connection is a descriptor: the service takes all the hard limit allows.
TEST(DescriptorLimitTest, TheSoftLimitIsRaisedToTheHardLimit) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max <= 256) GTEST_SKIP() << "no finite hard limit above 256 here";
  rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(RaiseDescriptorLimit(), saved.rlim_max);
  rlimit now{};
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  EXPECT_EQ(now.rlim_max, saved.rlim_max) << "the hard limit is the service manager's";
  EXPECT_EQ(RaiseDescriptorLimit(), saved.rlim_max) << "a second call changes nothing";
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

}  // namespace
}  // namespace norvane::gprs

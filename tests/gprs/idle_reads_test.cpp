// What a connection holds while it waits for data: an idle one no receive
// buffer at all, one with a message not yet complete that message's buffer,
// whose bytes survive the wait, a close, and the read flow's pauses.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gprs/gprs_service.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/gprs/recording_handler.h"

namespace norvane::gprs {
namespace {

using test::Eventually;
using test::FakeTracker;
using test::RecordingHandler;

TEST(IdleReads, IdleConnectionsHoldNoReceiveBufferAndUnfinishedMessagesOneEach) {
  constexpr size_t kIdle = 300;
  constexpr size_t kUnfinished = 5;
  RecordingHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  std::vector<std::unique_ptr<FakeTracker>> trackers;
  for (size_t i = 0; i < kIdle + kUnfinished; ++i) {
    trackers.push_back(std::make_unique<FakeTracker>(service.Port()));
    ASSERT_TRUE(trackers.back()->connected()) << i;
  }
  // Half the idle ones reported once: the buffer of that receive went back too.
  for (size_t i = 0; i < kIdle; i += 2) trackers[i]->Send("$r!");
  for (size_t i = 0; i < kIdle; i += 2) ASSERT_EQ(trackers[i]->Receive(4), "$OK!") << i;
  for (size_t i = kIdle; i < trackers.size(); ++i) trackers[i]->Send("$unfinish");
  ASSERT_TRUE(handler.WaitFor([&] { return handler.addresses_.size() == trackers.size(); }));
  EXPECT_TRUE(Eventually([&] { return service.BuffersInUse() == kUnfinished; }))
      << service.BuffersInUse() << " buffers in use";

  for (size_t i = kIdle; i < trackers.size(); ++i) trackers[i]->Send("ed!");
  for (size_t i = kIdle; i < trackers.size(); ++i) EXPECT_EQ(trackers[i]->Receive(4), "$OK!") << i;
  EXPECT_TRUE(Eventually([&] { return service.BuffersInUse() == 0; })) << service.BuffersInUse() << " buffers in use";
  const auto messages = handler.Messages();
  EXPECT_EQ(messages.size(), kIdle / 2 + kUnfinished);
  EXPECT_EQ(static_cast<size_t>(std::count(messages.begin(), messages.end(), "$unfinished!")), kUnfinished);
}

// One tracker's conversation: what it does, and where it waits for the server
// to have handled so many messages and to hold so many receive buffers.
struct Step {
  enum Kind { kSend, kSettle, kClose, kReset } kind;
  std::string bytes;
  size_t handled = 0;
  size_t buffersHeld = 0;
};
Step Send(std::string bytes) { return {Step::kSend, std::move(bytes)}; }
Step Settle(size_t handled, size_t buffersHeld) { return {Step::kSettle, {}, handled, buffersHeld}; }
Step Close() { return {Step::kClose, {}}; }
Step Reset() { return {Step::kReset, {}}; }

struct Conversation {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> messages;  // every message the server dispatches, in any order
  bool closed;                        // whether the server hears of the connection's end
};
void PrintTo(const Conversation& conversation, std::ostream* out) { *out << conversation.name; }

std::string Report(int number) { return "$report," + std::to_string(number) + "!"; }

std::string Reports(int count) {
  std::string reports;
  for (int i = 0; i < count; ++i) reports += Report(i);
  return reports;
}

std::vector<std::string> ReportsThen(int count, std::string last) {
  std::vector<std::string> messages;
  for (int i = 0; i < count; ++i) messages.push_back(Report(i));
  messages.push_back(std::move(last));
  return messages;
}

class IdleReadsConversation : public ::testing::TestWithParam<Conversation> {};

TEST_P(IdleReadsConversation, MessagesArriveWholeAndEndsAreHeard) {
  const Conversation& conversation = GetParam();
  RecordingHandler handler;
  GprsService service;
  ASSERT_TRUE(service.Start(0, &handler, INADDR_LOOPBACK));
  FakeTracker tracker(service.Port());
  ASSERT_TRUE(tracker.connected());
  ASSERT_TRUE(handler.WaitFor([&] { return handler.addresses_.size() == 1; }));
  for (const Step& step : conversation.steps) {
    switch (step.kind) {
      case Step::kSend:
        tracker.Send(step.bytes);
        break;
      case Step::kSettle:
        ASSERT_TRUE(handler.WaitFor([&] { return handler.messages_.size() == step.handled; }))
            << handler.Messages().size() << " messages handled";
        ASSERT_TRUE(Eventually([&] { return service.BuffersInUse() == step.buffersHeld; }))
            << service.BuffersInUse() << " buffers in use";
        break;
      case Step::kClose:
        tracker.Close();
        break;
      case Step::kReset:
        tracker.Reset();
        break;
    }
  }
  if (conversation.closed) {
    EXPECT_TRUE(handler.WaitFor([&] { return handler.closed_ == 1; }));
    EXPECT_TRUE(Eventually([&] { return service.BuffersInUse() == 0; })) << service.BuffersInUse() << " buffers in use";
  }
  auto messages = handler.Messages();
  auto expected = conversation.messages;
  std::sort(messages.begin(), messages.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdleReadsConversation,
    ::testing::Values(
        Conversation{"MessageSplitAcrossWaits",
                     {Send("$12"), Settle(0, 1), Send("34,5"), Settle(0, 1), Send("6!"), Settle(1, 0)},
                     {"$1234,56!"},
                     false},
        Conversation{"WholeMessagesThenIdle", {Send("$a!$b!"), Settle(2, 0), Send("$c!"), Settle(3, 0)}, {"$a!", "$b!", "$c!"}, false},
        Conversation{"IdlePeerCloses", {Settle(0, 0), Close()}, {}, true},
        Conversation{"IdlePeerResets", {Send("$a!"), Settle(1, 0), Reset()}, {"$a!"}, true},
        Conversation{"PeerClosesAfterHalfAMessage", {Send("$half"), Settle(0, 1), Close()}, {}, true},
        // Far more messages than the read flow lets wait: the reader pauses
        // and resumes with the unfinished last one kept.
        Conversation{"BurstBeyondTheReadFlowEndingUnfinished",
                     {Send(Reports(300) + "$ta"), Settle(300, 1), Send("il!"), Settle(301, 0)},
                     ReportsThen(300, "$tail!"),
                     false}),
    [](const ::testing::TestParamInfo<Conversation>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace norvane::gprs

/*
 * Runs AcknowledgeReport() through tables of cases and checks both the answer and the tracker
 * record it updates. The first test covers the texts sent and the link state, command and close
 * flag left behind, by model, report kind and connection. The second follows a command with an id
 * and an expiry over two reports; its second call relies on the state the first one left.
 */
#include "tracking/acknowledge_report.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

// Reports come in on kThis. A row that starts with kOther has a different connection on record,
// which the answer must name as released.
constexpr TrackerConnectionId kThis = 7;
constexpr TrackerConnectionId kOther = 9;
constexpr LinkState I = LinkState::kIdle;
constexpr LinkState R = LinkState::kReporting;
constexpr LinkState P = LinkState::kPeriodic;
constexpr LinkState W = LinkState::kAwaitingCommand;

// Rows are filled by position, so a new field must be added to each row in the same place. Fields
// up to `kind` set up the call.
struct AckCase {
  const char* name;
  int32_t type;
  LinkState linkBefore;
  TrackerConnectionId connectionBefore;
  std::string pendingBefore;
  int32_t closeFlagBefore;
  int16_t kind;
  // expected
  std::vector<std::string> sends;
  bool changed;
  LinkState linkAfter;
  std::string pendingAfter;
  // Not cleared in every case: the kind 3 row with only the flag expects 0, while the row that
  // sends a command on its own connection goes idle and keeps 1.
  int32_t closeFlagAfter;
};

TEST(AcknowledgeReport, DecidesAnswerAndLinkState) {
  const AckCase cases[] = {
      {"first report of a KV-310 on a new connection", kTrackerKv310, I, 0, "", 0, 0, {"$OK!\n"}, true, R, "", 0},
      {"an unknown model code is answered as a KV-310", 7, I, 0, "", 0, 0, {"$OK!\n"}, true, R, "", 0},
      {"first report of a KV-220-GPRS", kTrackerKv220Gprs, I, 0, "", 0, 0, {"$OK!"}, true, R, "", 0},
      {"same state again is no change", kTrackerKv220Gprs, R, kThis, "", 0, 0, {"$OK!"}, false, R, "", 0},
      {"kind 3 with a queued command: command then ack", kTrackerKv220Gprs, I, kOther, "$1,1,60!", 0, 3,
       {"$1,1,60!", "$OK!"}, true, I, "", 0},
      {"kind 0 on the current connection with a command: command instead of ack", kTrackerKv220Gprs, R, kThis, "$0,1!",
       0, 0, {"$0,1!"}, false, R, "", 0},
      {"wait marker with kind 1: silence, idle", kTrackerKv220Gprs, P, kThis, "2", 0, 1, {}, true, I, "", 0},
      {"kind 3 with the close flag only", kTrackerKv220Gprs, W, kThis, "", 1, 3, {"$OK!"}, true, I, "", 0},
      {"command with close flag on own connection", kTrackerKv220Gprs, R, kThis, "$2,1!", 1, 0, {"$2,1!"}, true, I, "",
       1},
      {"other kinds change nothing", kTrackerKv220Gprs, P, kThis, "", 0, 4, {"$OK!"}, false, P, "", 0},
  };
  for (const AckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackerRecord tracker;
    tracker.trackerType = c.type;
    tracker.link.state = c.linkBefore;
    tracker.link.connection = c.connectionBefore;
    tracker.link.pendingCommand = c.pendingBefore;
    tracker.link.pendingCloseFlag = c.closeFlagBefore;
    PositionReport report;
    report.reportKind = c.kind;
    const Acknowledgement answer = AcknowledgeReport(tracker, kThis, report, 0);
    EXPECT_EQ(answer.sends, c.sends);
    EXPECT_EQ(answer.changed, c.changed);
    EXPECT_EQ(tracker.link.state, c.linkAfter);
    EXPECT_EQ(tracker.link.pendingCommand, c.pendingAfter);
    EXPECT_EQ(tracker.link.pendingCloseFlag, c.closeFlagAfter);
    // Leaves out the wait-marker row, where kind 1 is met with silence. In all other rows the
    // record must now point to kThis, wherever it pointed before.
    if (!c.sends.empty() || c.kind != 1) {
      EXPECT_EQ(tracker.link.connection, kThis);
    }
    // The connection on record is released when it is not kThis: 9 gives 9, while 7 and 0 both
    // give 0. The wait marker with kind 1 releases nothing.
    EXPECT_EQ(answer.released, c.connectionBefore != kThis && !(c.kind == 1 && c.pendingBefore == "2") ? c.connectionBefore : 0);
  }
}

// A stored command carries its row id through the answer: sent with this
// report, answered by the next one, or dropped once its time to live is over.
TEST(AcknowledgeReport, FollowsAStoredCommandToItsEnd) {
  // The time is passed in, so the limits can be tested to the second: an expiry of kNow + 1 is
  // still live, one of exactly kNow is over.
  constexpr int64_t kNow = 1'800'000'000;
  struct Case {
    const char* name;
    int64_t expires;
    int16_t kind;
    std::vector<std::string> sends;
    // Row ids, with 0 for none. Each row expects 42 in just one of `sent` and `expired`.
    int64_t sent;
    int64_t expired;
  };
  const Case cases[] = {
      {"kind 3 takes a live command", kNow + 1, 3, {"$1,1,60!", "$OK!"}, 42, 0},
      {"on its own connection a live command goes instead of the ack", kNow + 1, 0, {"$1,1,60!"}, 42, 0},
      {"one due now has expired: only the ack", kNow, 3, {"$OK!"}, 0, 42},
      {"an expired one is dropped on its own connection too", kNow - 60, 0, {"$OK!"}, 0, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackerRecord tracker;
    tracker.trackerType = kTrackerKv220Gprs;
    tracker.link.state = R;
    tracker.link.connection = kThis;
    tracker.link.pendingCommand = "$1,1,60!";
    tracker.link.pendingCommandId = 42;
    tracker.link.pendingExpires = c.expires;
    PositionReport report;
    report.reportKind = c.kind;
    const Acknowledgement answer = AcknowledgeReport(tracker, kThis, report, kNow);
    EXPECT_EQ(answer.sends, c.sends);
    EXPECT_EQ(answer.sentCommand, c.sent);
    EXPECT_EQ(answer.expiredCommand, c.expired);
    EXPECT_EQ(answer.answeredCommand, 0);
    // The command leaves the record whether it was sent or dropped, so the next report cannot send
    // it again.
    EXPECT_EQ(tracker.link.pendingCommandId, 0);
    EXPECT_EQ(tracker.link.pendingCommand, "");

    // Uses the same record on purpose: a kind 1 report answers the command sent just before. Live
    // rows expect 42 here, expired rows 0, and both get the plain acknowledgement.
    report.reportKind = 1;
    const Acknowledgement next = AcknowledgeReport(tracker, kThis, report, kNow);
    EXPECT_EQ(next.answeredCommand, c.sent);
    EXPECT_EQ(next.sends, std::vector<std::string>{"$OK!"});
  }
}

}  // namespace
}  // namespace norvane

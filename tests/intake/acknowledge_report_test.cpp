/*
 * Checks what a tracker is answered after a report, and what then becomes of its link state,
 * queued command and close flag. Each table row fills a tracker record and a report kind;
 * AcknowledgeReport changes the record in place and returns the texts to send, and both are
 * compared with the row. A separate test checks which lines the message log keeps.
 */
#include "protocol/intake/acknowledge_report.h"

#include <gtest/gtest.h>

#include "protocol/intake/message_log.h"

namespace norvane {
namespace {

constexpr TrackerConnectionId kThis = 7;
constexpr TrackerConnectionId kOther = 9;

struct AckCase {
  const char* name;
  int32_t type;
  int32_t linkBefore;
  TrackerConnectionId connectionBefore;
  std::string pendingBefore;
  int32_t closeFlagBefore;
  int16_t kind;
  // expected
  std::vector<std::string> sends;
  // Whether the record counts as altered; a row can send a queued command and clear it and still
  // expect false here.
  bool changed;
  int32_t linkAfter;
  std::string pendingAfter;
  int32_t closeFlagAfter;
};

TEST(AcknowledgeReport, DecidesAnswerAndLinkState) {
  // Kind decides what goes with a queued command: kind 3 sends "$1,1,60!" and then the
  // acknowledgement, while kind 0 sends "$0,1!" alone. A pending "2" is a marker and is not sent
  // as a command.
  const AckCase cases[] = {
      {"first report of a KV-310 on a new connection", kTrackerKv310, 0, 0, "", 0, 0, {"$OK!\n"}, true, 1, "", 0},
      {"first report of a KV-220-GPRS", kTrackerKv220Gprs, 0, 0, "", 0, 0, {"$OK!"}, true, 1, "", 0},
      {"same state again is no change", kTrackerKv220Gprs, 1, kThis, "", 0, 0, {"$OK!"}, false, 1, "", 0},
      {"kind 3 with a queued command: command then ack", kTrackerKv220Gprs, 0, kOther, "$1,1,60!", 0, 3,
       {"$1,1,60!", "$OK!"}, true, 0, "", 0},
      {"kind 0 on the current connection with a command: command instead of ack", kTrackerKv220Gprs, 1, kThis, "$0,1!",
       0, 0, {"$0,1!"}, false, 1, "", 0},
      {"wait marker with kind 1: silence, idle", kTrackerKv220Gprs, 2, kThis, "2", 0, 1, {}, true, 0, "", 0},
      {"kind 3 with the close flag only", kTrackerKv220Gprs, 3, kThis, "", 1, 3, {"$OK!"}, true, 0, "", 0},
      {"command with close flag on own connection", kTrackerKv220Gprs, 1, kThis, "$2,1!", 1, 0, {"$2,1!"}, true, 0, "",
       1},
      {"other kinds change nothing", kTrackerKv220Gprs, 2, kThis, "", 0, 4, {"$OK!"}, false, 2, "", 0},
  };
  for (const AckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackerRecord tracker;
    tracker.trackerType = c.type;
    tracker.linkState = c.linkBefore;
    tracker.trackerConnection = c.connectionBefore;
    tracker.pendingCommand = c.pendingBefore;
    tracker.pendingCloseFlag = c.closeFlagBefore;
    PositionReport report;
    report.reportKind = c.kind;
    const Acknowledgement answer = AcknowledgeReport(tracker, kThis, report);
    EXPECT_EQ(answer.sends, c.sends);
    EXPECT_EQ(answer.changed, c.changed);
    EXPECT_EQ(tracker.linkState, c.linkAfter);
    EXPECT_EQ(tracker.pendingCommand, c.pendingAfter);
    EXPECT_EQ(tracker.pendingCloseFlag, c.closeFlagAfter);
    // Only the wait marker row has no sends together with kind 1, so it alone skips this check.
    if (!c.sends.empty() || c.kind != 1) {
      EXPECT_EQ(tracker.trackerConnection, kThis);
    }
    // The connection given up is the former one when the report came in on another: the row with
    // kOther expects 9. A former value of 0 or the same connection gives 0.
    EXPECT_EQ(answer.released, c.connectionBefore != kThis && !(c.kind == 1 && c.pendingBefore == "2") ? c.connectionBefore : 0);
  }
}

TEST(MessageLog, KeepsNewestOnTopAndAtMost201Lines) {
  MessageLog log;
  for (int i = 0; i < 300; ++i) log.Add(std::to_string(i));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines.front(), "299");
  // Line i holds 299 - i, so 300 additions leave 299 down to 99 and drop 0 to 98.
  EXPECT_EQ(lines[199], "100");
  EXPECT_EQ(lines[200], "99");  // the 201 newest lines
}

}  // namespace
}  // namespace norvane

// norvane-server end to end: what a tracker sends reaches the stderr log only
// as inert text, never as terminal controls or a line of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inert_text.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/support/server_process.h"

namespace norvane::test {
namespace {

constexpr const char* kForgedLine = "2026-01-01 00:00:00 Connected";

// The lines as a terminal shows them: a CR starts over at the left, like a LF.
std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

TEST(ServerLogTest, TrackerBytesCannotForgeLinesOrDriveTheTerminal) {
  ServerProcess server(NORVANE_SERVER_PATH);
  ASSERT_TRUE(server.started()) << server.Stderr();

  FakeTracker tracker(server.port());  // not registered: its lines are logged all the same
  ASSERT_TRUE(tracker.connected());
  tracker.Send(std::string("$clear\x1B[2J\r") + kForgedLine + " bad\xFF" "byte!");
  tracker.Send(std::string("$lf\n") + kForgedLine + "!");  // a lone LF does not end a message
  tracker.Send("$plain report\r\n");
  ASSERT_TRUE(server.WaitForStderr("$plain report")) << server.Stderr();
  tracker.Close();
  EXPECT_EQ(server.Stop(), 0);

  const std::string log = server.Stderr();
  bool sawHostile = false;
  bool sawLf = false;
  bool sawPlain = false;
  for (const std::string& line : ShownLines(log)) {
    // Inert already: no control byte, no broken UTF-8 left to escape.
    EXPECT_EQ(InertLogText(line), line);
    EXPECT_FALSE(line.starts_with(kForgedLine)) << line;
    sawHostile = sawHostile || line.ends_with(std::string(" $clear\\x1B[2J\\r") + kForgedLine + " bad\\xFFbyte!");
    sawLf = sawLf || line.ends_with(std::string(" $lf\\n") + kForgedLine + "!");
    // A normal line's own CR LF ends the line; it is not shown as escapes.
    sawPlain = sawPlain || line.ends_with(" $plain report");
  }
  EXPECT_TRUE(sawHostile) << log;
  EXPECT_TRUE(sawLf) << log;
  EXPECT_TRUE(sawPlain) << log;
}

}  // namespace
}  // namespace norvane::test

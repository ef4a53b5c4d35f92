// The message log (shown in the desktop) holds tracker lines only as inert text.
#include "tracking/message_log.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(MessageLogTest, KeepsLinesInertAndNewestFirst) {
  MessageLog log;
  log.Add("$353358017784062,A!\r\n");  // its own terminator is not shown
  log.Add("$1,\xE6\xB7\xB1\xE5\x9C\xB3\x1B[2J\r\n2026-01-01 00:00:00 forged\xC2\x9B\xFF!");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "$1,\xE6\xB7\xB1\xE5\x9C\xB3\\x1B[2J\\r\\n2026-01-01 00:00:00 forged\\xC2\\x9B\\xFF!",
                             "$353358017784062,A!"}));
}

}  // namespace
}  // namespace norvane

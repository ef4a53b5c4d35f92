// Destination, centre and reply-to numbers, and the interval list's seconds.
#include <gtest/gtest.h>

#include "operator_models/command_numbers.h"
#include "protocol/commands/report_interval.h"

namespace norvane::commands {
namespace {

// Checks the functions that turn typed phone numbers and list choices into the values a command
// carries. A number loses one leading zero before the prefix goes in front, so 00612345 with +39
// keeps its second zero, and an empty number leaves the prefix alone. Centre numbers follow the
// same rule with one exception, and interval choices index a fixed list.
TEST(DestinationNumberTest, DropsOnlyTheFirstLeadingZero) {
  EXPECT_EQ(DestinationNumber("+886", "0912345678"), "+886912345678");
  EXPECT_EQ(DestinationNumber("+886", "912345678"), "+886912345678");
  EXPECT_EQ(DestinationNumber("+39", "00612345"), "+390612345");
  EXPECT_EQ(DestinationNumber("+886", ""), "+886");
}

TEST(CentreNumberTest, DropsTheZeroUnlessTheSendDialogHasNoPrefix) {
  EXPECT_EQ(CentreNumber("+886", "0223456789"), "+886223456789");
  EXPECT_EQ(CentreNumber("+886", "223456789"), "+886223456789");
  EXPECT_EQ(CentreNumber("", "0223456789"), "223456789");
  // The flag keeps the zero only while the prefix is empty; with +886, as in the next check, the
  // zero still goes.
  EXPECT_EQ(CentreNumber("", "0223456789", true), "0223456789");
  EXPECT_EQ(CentreNumber("+886", "0223456789", true), "+886223456789");
}

TEST(ReplyToNumberTest, UsesTheDefaultNumberOnlyWhenEnabled) {
  CommandTarget target;
  target.defaultNumber = "+886912345678";
  EXPECT_EQ(ReplyToNumber(target, "+886223456789"), "+886223456789");
  target.enableDefault = 1;
  EXPECT_EQ(ReplyToNumber(target, "+886223456789"), "+886912345678");
}

TEST(IntervalSecondsTest, FollowsTheListAndFallsBackTo30) {
  const int expected[] = {30, 60, 180, 300, 600, 900, 1200, 1800, 2700, 3600, 10800, 21600, 43200};
  for (int index = 0; index < kUserDefinedIntervalIndex; ++index) {
    EXPECT_EQ(IntervalSeconds(index, 777), expected[index]) << index;
  }
  // 777 is not in the list, so the result shows whether the typed value or the list was used.
  // Indexes past the last entry or below zero ignore it and give 30.
  EXPECT_EQ(IntervalSeconds(kUserDefinedIntervalIndex, 777), 777);
  EXPECT_EQ(IntervalSeconds(14, 777), 30);
  EXPECT_EQ(IntervalSeconds(-1, 777), 30);
  EXPECT_STREQ(kIntervalListTexts[kUserDefinedIntervalIndex], "User defined");
}

}  // namespace
}  // namespace norvane::commands

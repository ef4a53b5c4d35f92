// The rows of the GPRS command list: texts per column, names for IMEIs, and
// which commands the operator may still cancel.
#include "operator_models/command_list_model.h"

#include <gtest/gtest.h>

#include "store/database_status.h"

namespace norvane::commands {
namespace {

// Feeds CommandListModel with hand-built stored commands and compares the row texts, the
// permission to cancel and the row lookup it gives back. Tracker names reach the model as a map
// from IMEI to name, which the last test builds from tracker records through TrackerNamesByImei.
// An IMEI without a usable name is shown itself, so a row can be told apart even for a stranger.
constexpr const char* kCarImei = "358899001234567";
constexpr const char* kStrangerImei = "111111111111111";

// A sent time of 0 means not sent yet and shows as an empty text. The two fixed times lie one hour
// apart and fill the columns on either side of the sent time.
StoredCommand Command(int64_t id, const char* imei, CommandState state, int64_t sent) {
  return {id, imei, "$0," + std::string(imei) + "!", 0, "desktop", state, 1700000000, sent, 1700003600};
}

// Only a queued command may be cancelled, even when its tracker is not registered; once sent,
// answered, expired or cancelled it is out of reach.
TEST(CommandListModelTest, ListsEachCommandWithItsTrackerStateAndTimes) {
  const struct {
    StoredCommand command;
    std::string tracker;
    std::string state;
    std::string sent;
    bool canCancel;
  } cases[] = {
      {Command(7, kCarImei, CommandState::kQueued, 0), "Car1", "queued", "", true},
      {Command(8, kCarImei, CommandState::kSent, 1700000060), "Car1", "sent", LocalTimeText(1700000060), false},
      {Command(9, kCarImei, CommandState::kAnswered, 1700000060), "Car1", "answered", LocalTimeText(1700000060), false},
      {Command(10, kCarImei, CommandState::kExpired, 0), "Car1", "expired", "", false},
      {Command(11, kCarImei, CommandState::kCancelled, 0), "Car1", "cancelled", "", false},
      {Command(12, kStrangerImei, CommandState::kQueued, 0), kStrangerImei, "queued", "", true},
  };
  const std::map<std::string, std::string> names = {{kCarImei, "Car1"}};
  for (const auto& c : cases) {
    const CommandListModel model({c.command}, names);
    ASSERT_EQ(model.RowCount(), 1u);
    // The expected times go through LocalTimeText as well, so the comparison holds in whatever
    // time zone the test runs.
    const CommandRowTexts expected = {std::to_string(c.command.id), c.tracker, c.command.text, c.state, "desktop",
                                      LocalTimeText(1700000000), c.sent, LocalTimeText(1700003600)};
    EXPECT_EQ(model.RowTexts(0), expected) << c.command.id;
    EXPECT_EQ(model.CanCancel(0), c.canCancel) << c.command.id;
    EXPECT_EQ(model.IdAt(0), c.command.id);
  }
}

TEST(CommandListModelTest, FindsTheRowOfACommandInTheOrderGiven) {
  const CommandListModel model(
      {Command(5, kCarImei, CommandState::kSent, 1), Command(3, kCarImei, CommandState::kQueued, 0)}, {});
  // Rows keep the order in which the commands were given and are not sorted by id, so 5 stays
  // ahead of 3.
  EXPECT_EQ(model.RowOf(5), 0u);
  EXPECT_EQ(model.RowOf(3), 1u);
  EXPECT_EQ(model.RowOf(4), std::nullopt);
  EXPECT_EQ(model.RowTexts(1)[1], kCarImei);  // no registered trackers: the IMEI stands for the name
}

TEST(CommandListModelTest, NamesTrackersByImei) {
  TrackerRecord car;
  car.imei = kCarImei;
  car.name = "Car1";
  TrackerRecord unnamed;
  unnamed.imei = kStrangerImei;
  const auto names = TrackerNamesByImei({car, unnamed});
  const CommandListModel model({Command(1, kCarImei, CommandState::kQueued, 0),
                                Command(2, kStrangerImei, CommandState::kQueued, 0)}, names);
  EXPECT_EQ(model.RowTexts(0)[1], "Car1");
  EXPECT_EQ(model.RowTexts(1)[1], kStrangerImei);  // a blank name would leave the row without a tracker
}

}  // namespace
}  // namespace norvane::commands

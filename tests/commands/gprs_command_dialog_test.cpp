// The "Send Command Via GPRS" dialog model, its delivery and "Disconnect tracker".
#include "operator_models/gprs_command_dialog_model.h"

#include <gtest/gtest.h>


#include "operator_models/tracker_menu.h"
#include "protocol/commands/disconnect_tracker.h"
#include "protocol/commands/gprs_command_texts.h"

namespace norvane::commands {
namespace {

// Drives the dialog model without a window: OpenProblem decides whether the dialog may open, the
// constructor keeps the connected trackers, the tests set the selection fields as a user would,
// and Ok returns a dispatch or a message. The link state given to Tracker is what decides most
// cases, and in these tests idle is the state that counts as not connected. The same state then
// steers the disconnect plan and the tracker menu.
CommandTarget Tracker(const char* name, LinkState linkState, const char* imei = "358899001234567") {
  CommandTarget target;
  target.name = name;
  target.linkState = linkState;
  target.imei = imei;
  return target;
}

TEST(GprsCommandDialogTest, OpensOnlyWithAConnectedTracker) {
  EXPECT_EQ(GprsCommandDialogModel::OpenProblem({Tracker("a", LinkState::kIdle), Tracker("b", LinkState::kIdle)}), kNoConnectedTrackerMessage);
  EXPECT_EQ(GprsCommandDialogModel::OpenProblem({}), kNoConnectedTrackerMessage);
  // One connected tracker is enough, and an empty text means that nothing prevents opening. A
  // tracker awaiting a command counts as connected.
  EXPECT_EQ(GprsCommandDialogModel::OpenProblem({Tracker("a", LinkState::kIdle), Tracker("b", LinkState::kAwaitingCommand)}), "");
}

TEST(GprsCommandDialogTest, ListsConnectedTrackersAndSelectsTheOpenedOneIfListed) {
  const std::vector<CommandTarget> trackers = {Tracker("a", LinkState::kReporting), Tracker("b", LinkState::kIdle), Tracker("c", LinkState::kPeriodic)};
  EXPECT_EQ(GprsCommandDialogModel(trackers).TrackerNames(), (std::vector<std::string>{"a", "c"}));
  // The selection is an index into the filtered list: "c" is third in the input but second among
  // the connected, hence 1. The idle "b" is not listed, so nothing is selected.
  EXPECT_EQ(GprsCommandDialogModel(trackers, "c").selectedTracker, 1);
  EXPECT_EQ(GprsCommandDialogModel(trackers, "b").selectedTracker, -1);
}

TEST(GprsCommandDialogTest, AsksForTrackerAndModeBeforeAnything) {
  GprsCommandDialogModel model({Tracker("a", LinkState::kReporting)});
  EXPECT_EQ(model.Ok().message, kSelectTrackerOrModeMessage);
  model.selectedTracker = 0;
  EXPECT_EQ(model.Ok().message, kSelectTrackerOrModeMessage);
  // One past the last mode, which is treated like no choice at all.
  model.selectedMode = 4;
  EXPECT_EQ(model.Ok().message, kSelectTrackerOrModeMessage);
}

// The interval is set for every mode, but only modes 1 and 3 carry the 600. The stop command is
// the one sent twice.
TEST(GprsCommandDialogTest, BuildsEachModeAndRepeatsOnlyTheStop) {
  const struct {
    int mode;
    const char* text;
    int sendCount;
  } cases[] = {{0, "$0,358899001234567!", 1},
               {1, "$1,358899001234567,600!", 1},
               {2, "$2,358899001234567!", 2},
               {3, "$3,358899001234567,600!", 1}};
  for (const auto& c : cases) {
    GprsCommandDialogModel model({Tracker("a", LinkState::kPeriodic)}, "a");
    model.selectedMode = c.mode;
    model.intervalSeconds = 600;
    const GprsCommandResult result = model.Ok();
    // The next line dereferences the dispatch, so the test must end here if there is none.
    ASSERT_TRUE(result.dispatch) << result.message;
    EXPECT_EQ(*result.dispatch, (GprsDispatch{"358899001234567", c.text, c.mode, c.sendCount}));
  }
}

TEST(GprsCommandDialogTest, RejectsIntervalsOutOfRangeAndStopsOnAnEmptyImei) {
  // Opening by name has already selected the tracker, so only the interval can be refused. 4 and
  // 86401 are the nearest values outside the range.
  GprsCommandDialogModel model({Tracker("a", LinkState::kReporting)}, "a");
  model.selectedMode = 1;
  model.intervalSeconds = 4;
  EXPECT_EQ(model.Ok().message, "Please enter an integer between 5 and 86400.");
  model.intervalSeconds = 86401;
  EXPECT_FALSE(model.Ok().dispatch);

  GprsCommandDialogModel noImei({Tracker("a", LinkState::kReporting, "")}, "a");
  noImei.selectedMode = 0;
  const GprsCommandResult result = noImei.Ok();
  // An empty IMEI ends quietly with neither message nor dispatch, so a caller must not take an
  // empty message as proof that something will be sent.
  EXPECT_TRUE(result.message.empty());
  EXPECT_FALSE(result.dispatch);
}

// Records what GPRS command delivery was handed and when.
TEST(DisconnectTrackerTest, PlansByLinkState) {
  // The same text that the dialog builds for mode 2.
  const std::string text = "$2,358899001234567!";
  // An idle tracker has nothing to disconnect, so its plan equals a default-constructed one.
  EXPECT_EQ(PlanDisconnect("358899001234567", LinkState::kIdle), DisconnectPlan{});
  EXPECT_EQ(PlanDisconnect("358899001234567", LinkState::kReporting), (DisconnectPlan{text, true, false, "", false}));
  // The periodic state sets both of the first two flags, while reporting sets only the first and
  // awaiting a command only the second. The text in fourth place is just "2" here but the whole
  // command in the awaiting case.
  EXPECT_EQ(PlanDisconnect("358899001234567", LinkState::kPeriodic), (DisconnectPlan{text, true, true, "2", false}));
  EXPECT_EQ(PlanDisconnect("358899001234567", LinkState::kAwaitingCommand), (DisconnectPlan{text, false, true, text, true}));
}

TEST(TrackerMenuTest, OffersTheCommandsOfEachModel) {
  EXPECT_EQ(TrackerMenuEntries(kTrackerKv220Gprs, LinkState::kIdle),
            (std::vector<std::string>{"Connect Tracker(Skype)", "Send GPRS Command", "Edit Tracker", "Delete Tracker"}));
  EXPECT_EQ(TrackerMenuEntries(kTrackerKv220Sms, LinkState::kIdle), (std::vector<std::string>{"Connect Tracker(Skype)",
                                                                            "Send Command(Skype)", "Edit Tracker",
                                                                            "Delete Tracker"}));
  // A connected tracker is offered the disconnect entry in the place where an idle one has the
  // connect entry.
  EXPECT_EQ(TrackerMenuEntries(kTrackerKv310, LinkState::kPeriodic),
            (std::vector<std::string>{"Disconnect tracker", "Send GPRS Command", "Send Command(Skype)",
                                      "Edit Tracker", "Delete Tracker"}));
  // 7 is no known model and falls back to the menu of the KV-310.
  EXPECT_EQ(TrackerMenuEntries(7, LinkState::kIdle), TrackerMenuEntries(kTrackerKv310, LinkState::kIdle));
  EXPECT_TRUE(SetupTrackerEntries(kTrackerKv220Sms).empty());
  const auto setup = SetupTrackerEntries(kTrackerKv310);
  // front and back are undefined on an empty vector, so a wrong size has to stop the test first.
  ASSERT_EQ(setup.size(), 9u);
  EXPECT_EQ(setup.front(), "SMS Geofence Setup");
  EXPECT_EQ(setup.back(), "GPRS Geofence Setup");
}

}  // namespace
}  // namespace norvane::commands

// The "Send Command Via GPRS" dialog model, its delivery and "Disconnect tracker".
#include "protocol/commands/gprs_command_dialog_model.h"

#include <gtest/gtest.h>

#include <chrono>

#include "protocol/commands/disconnect_tracker.h"
#include "protocol/commands/gprs_command_texts.h"
#include "protocol/commands/tracker_menu.h"

namespace norvane::commands {
namespace {

CommandTarget Tracker(const char* name, int linkState, const char* imei = "358899001234567") {
  CommandTarget target;
  target.name = name;
  target.linkState = linkState;
  target.imei = imei;
  return target;
}

TEST(GprsCommandDialogTest, OpensOnlyWithAConnectedTracker) {
  EXPECT_EQ(GprsCommandDialogModel::OpenProblem({Tracker("a", 0), Tracker("b", 0)}), kNoConnectedTrackerMessage);
  EXPECT_EQ(GprsCommandDialogModel::OpenProblem({}), kNoConnectedTrackerMessage);
  EXPECT_EQ(GprsCommandDialogModel::OpenProblem({Tracker("a", 0), Tracker("b", 3)}), "");
}

TEST(GprsCommandDialogTest, ListsConnectedTrackersAndSelectsTheOpenedOneIfListed) {
  const std::vector<CommandTarget> trackers = {Tracker("a", 1), Tracker("b", 0), Tracker("c", 2)};
  EXPECT_EQ(GprsCommandDialogModel(trackers).TrackerNames(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(GprsCommandDialogModel(trackers, "c").selectedTracker, 1);
  EXPECT_EQ(GprsCommandDialogModel(trackers, "b").selectedTracker, -1);
}

TEST(GprsCommandDialogTest, AsksForTrackerAndModeBeforeAnything) {
  GprsCommandDialogModel model({Tracker("a", 1)});
  EXPECT_EQ(model.Ok().message, kSelectTrackerOrModeMessage);
  model.selectedTracker = 0;
  EXPECT_EQ(model.Ok().message, kSelectTrackerOrModeMessage);
  model.selectedMode = 4;
  EXPECT_EQ(model.Ok().message, kSelectTrackerOrModeMessage);
}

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
    GprsCommandDialogModel model({Tracker("a", 2)}, "a");
    model.selectedMode = c.mode;
    model.intervalSeconds = 600;
    const GprsCommandResult result = model.Ok();
    ASSERT_TRUE(result.dispatch) << result.message;
    EXPECT_EQ(*result.dispatch, (GprsDispatch{"358899001234567", c.text, c.mode, c.sendCount}));
  }
}

TEST(GprsCommandDialogTest, RejectsIntervalsOutOfRangeAndStopsOnAnEmptyImei) {
  GprsCommandDialogModel model({Tracker("a", 1)}, "a");
  model.selectedMode = 1;
  model.intervalSeconds = 4;
  EXPECT_EQ(model.Ok().message, "Please enter an integer between 5 and 86400.");
  model.intervalSeconds = 86401;
  EXPECT_FALSE(model.Ok().dispatch);

  GprsCommandDialogModel noImei({Tracker("a", 1, "")}, "a");
  noImei.selectedMode = 0;
  const GprsCommandResult result = noImei.Ok();
  EXPECT_TRUE(result.message.empty());
  EXPECT_FALSE(result.dispatch);
}

// Records what GPRS command delivery was handed and when.
class RecordingSender : public GprsCommandSender {
 public:
  struct Call {
    std::string imei;
    std::string text;
    int mode;
    std::chrono::steady_clock::time_point at;
  };
  void SendGprsCommand(const std::string& imei, const std::string& text, int mode) override {
    calls.push_back({imei, text, mode, std::chrono::steady_clock::now()});
  }
  std::vector<Call> calls;
};

TEST(GprsCommandDeliveryTest, HandsTheStopOverTwiceWithAPause) {
  RecordingSender sender;
  DeliverGprsDispatch(sender, {"358899001234567", "$2,358899001234567!", kGprsStopConnection, kStopRepeatCount});
  ASSERT_EQ(sender.calls.size(), 2u);
  EXPECT_EQ(sender.calls[1].text, "$2,358899001234567!");
  EXPECT_EQ(sender.calls[1].mode, 2);
  EXPECT_GE(sender.calls[1].at - sender.calls[0].at, std::chrono::milliseconds(kStopRepeatPauseMs));
}

TEST(DisconnectTrackerTest, PlansByLinkState) {
  const std::string text = "$2,358899001234567!";
  EXPECT_EQ(PlanDisconnect("358899001234567", 0), DisconnectPlan{});
  EXPECT_EQ(PlanDisconnect("358899001234567", 1), (DisconnectPlan{text, true, false, "", false}));
  EXPECT_EQ(PlanDisconnect("358899001234567", 2), (DisconnectPlan{text, true, true, "2", false}));
  EXPECT_EQ(PlanDisconnect("358899001234567", 3), (DisconnectPlan{text, false, true, text, true}));
}

TEST(TrackerMenuTest, OffersTheCommandsOfEachModel) {
  EXPECT_EQ(TrackerMenuEntries(kTrackerKv220Gprs, 0),
            (std::vector<std::string>{"Connect Tracker(Skype)", "Send GPRS Command", "Edit Tracker", "Delete Tracker"}));
  EXPECT_EQ(TrackerMenuEntries(kTrackerKv220Sms, 0), (std::vector<std::string>{"Connect Tracker(Skype)",
                                                                            "Send Command(Skype)", "Edit Tracker",
                                                                            "Delete Tracker"}));
  EXPECT_EQ(TrackerMenuEntries(kTrackerKv310, 2),
            (std::vector<std::string>{"Disconnect tracker", "Send GPRS Command", "Send Command(Skype)",
                                      "Edit Tracker", "Delete Tracker"}));
  EXPECT_EQ(TrackerMenuEntries(7, 0), TrackerMenuEntries(kTrackerKv310, 0));
  EXPECT_TRUE(SetupTrackerEntries(kTrackerKv220Sms).empty());
  const auto setup = SetupTrackerEntries(kTrackerKv310);
  ASSERT_EQ(setup.size(), 9u);
  EXPECT_EQ(setup.front(), "SMS Geofence Setup");
  EXPECT_EQ(setup.back(), "GPRS Geofence Setup");
}

}  // namespace
}  // namespace norvane::commands

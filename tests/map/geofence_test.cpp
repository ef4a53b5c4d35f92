// Geofence coordinate texts, commands, checks, page callbacks and circle bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "map/geofence_coordinates.h"
#include "map/geofence_geometry.h"
#include "operator_models/geofence_editor_model.h"
#include "operator_models/setup_precondition.h"

namespace norvane {
namespace {

// Checks how fence coordinates become the letter-and-minutes text of a command, how a circle's
// bounds are computed, and how the editor model turns its fields into an SMS or GPRS command. The
// first two tests call free functions. The editor tests mostly start from Circle() or Rectangle(),
// which return a model that is valid as it stands, then change a field and read Ok(), which gives
// a command or a message. The last two follow the exchange with the map page: script calls going
// out and numbered callback texts coming in.
struct CoordinateCase {
  const char* input;
  // Picks the formatter, and with it the letters and the width of the degrees: three digits after
  // E or W, two after N or S.
  bool longitude;
  const char* expected;
};

TEST(GeofenceCoordinatesTest, FormatsDegreesAndSinglePrecisionMinutes) {
  const CoordinateCase cases[] = {
      {"121.51", true, "E12130.6001"},   {"121.0512", true, "E12103.0721"}, {"5.5101", true, "E00530.6060"},
      {"121.175", true, "E12110.5002"},  {"-121.51", true, "W12130.6001"},  {"-0.5", true, "W00030.0000"},
      {"25.01", false, "N2500.6000"},    {"-25.0512", false, "S2503.0721"}, {"5.5", false, "N0530.0000"},
      {"89.999999", false, "N9000.0000"},  // minutes round up to 60: carried into the degrees
  };
  for (const CoordinateCase& c : cases) {
    // The value has to stay a float, because the expected digits show its rounding. The nearest
    // float to 121.51 is about 121.510002, whose minutes are 30.60013 and print as 30.6001; a
    // double would give 30.6000.
    const float value = ParseDecimalDegrees(c.input);
    EXPECT_EQ(c.longitude ? FormatGeofenceLongitude(value) : FormatGeofenceLatitude(value), c.expected) << c.input;
  }
}

TEST(GeofenceGeometryTest, FindsTheBoundingPointsOnTheEllipsoid) {
  // On the equator one metre east is 1/111319.49 degrees of longitude and one
  // metre north 1/110574.28 degrees of latitude (meridional radius a(1-e^2)).
  const CircleBounds bounds = CircleBoundingBox({0.0, 0.0}, 1000.0);
  EXPECT_NEAR(bounds.eastLongitude, 1000.0 / 111319.4908, 1e-8);
  EXPECT_NEAR(bounds.westLongitude, -1000.0 / 111319.4908, 1e-8);
  // A degree of latitude is shorter than one of longitude here, so 1000 m spans 0.0090437 degrees
  // north but only 0.0089832 east. Swapping the two radii would miss by far more than the
  // tolerance.
  EXPECT_NEAR(bounds.northLatitude, 0.00904369, 1e-7);
  EXPECT_NEAR(bounds.southLatitude, -0.00904369, 1e-7);

  // Far north the same distance spans more longitude; the box stays around the centre.
  const CircleBounds north = CircleBoundingBox({60.0, 10.0}, 5000.0);
  EXPECT_NEAR(north.eastLongitude - 10.0, 10.0 - north.westLongitude, 1e-9);
  // A parallel at 60 degrees is about half as long as the equator, so 5000 m spans nearly 0.09
  // degrees of longitude, against about 0.045 of latitude.
  EXPECT_GT(north.eastLongitude - 10.0, 0.089);
  EXPECT_NEAR(north.northLatitude - 60.0, 5000.0 / 111412.0, 1e-3);

  // Crossing the antimeridian wraps the longitude.
  EXPECT_LT(DestinationPoint({0.0, 179.999}, 90.0, 1000.0).longitude, -179.99);

  // At 25.01 N the meridional radius is about 6346832 m and the parallel's
  // radius about 5783520 m: 500 m are 0.0045138 degrees north, 0.0049534 east.
  const auto arguments = CircleScriptArguments({25.01, 121.51}, 500.0);
  // The order is west, north, east, south, rounded to five decimals: 121.51 - 0.0049534 gives
  // 121.50505 and 25.01 + 0.0045138 gives 25.01451.
  EXPECT_EQ(arguments[0], "121.50505");
  EXPECT_EQ(arguments[1], "25.01451");
  EXPECT_EQ(arguments[2], "121.51495");
  EXPECT_EQ(arguments[3], "25.00549");
}

// Models are built from target_ when a test calls a helper, so changes to target_ have to come
// before that call.
class GeofenceEditorTest : public ::testing::Test {
 protected:
  GeofenceEditorTest() {
    target_.imei = "358899001234567";
    target_.name = "Truck 7";
    target_.prefix = "+886";
    target_.phone = "0912345678";
  }
  GeofenceEditorModel Circle(GeofenceMode mode = GeofenceMode::kSms) {
    GeofenceEditorModel model(mode, target_, centre_);
    // Switching the type empties the coordinate fields, so it has to come before they are filled.
    model.SetGeofenceType(GeofenceEditorModel::kCircle);
    model.firstLatitude = "25.01";
    model.firstLongitude = "121.51";
    // A circle keeps its radius in metres in this field and leaves secondLatitude empty.
    model.secondLongitude = "500";
    model.alarmType = 1;
    model.reportInterval = 60;
    model.reportCount = 5;
    model.reportFormat = 1;
    return model;
  }
  GeofenceEditorModel Rectangle() {
    // No type is set: a new model starts as a rectangle. A report count of 0 is accepted, unlike
    // an interval of 0.
    GeofenceEditorModel model(GeofenceMode::kSms, target_, centre_);
    model.firstLongitude = "121.51";
    model.firstLatitude = "25.0512";
    model.secondLongitude = "121.175";
    model.secondLatitude = "-25.0512";
    model.reportInterval = 30;
    model.reportCount = 0;
    model.reportFormat = 0;
    return model;
  }

  commands::CommandTarget target_;
  commands::CentreSettings centre_{"+886", "0223456789", 0};
};

TEST_F(GeofenceEditorTest, BuildsTheCircleCommandOfBothModes) {
  commands::SmsCommandResult result = Circle().Ok();
  ASSERT_TRUE(result.command) << result.message;
  // The prefix replaces the leading zero of the phone number: +886 and 0912345678 become
  // +886912345678. The return number at the end of the text is built the same way from centre_.
  EXPECT_EQ(result.command->destination, "+886912345678");
  EXPECT_EQ(result.command->text, "?4,358899001234567,C,E12130.6001,N2500.6000,500,out,60,5,1,+886223456789!");
  // The mode changes only the leading number, from 4 to 11; the fields after it stay the same.
  result = Circle(GeofenceMode::kGprs).Ok();
  EXPECT_EQ(result.command->text, "?11,358899001234567,C,E12130.6001,N2500.6000,500,out,60,5,1,+886223456789!");
}

TEST_F(GeofenceEditorTest, BuildsTheRectangleCommandWithTheDefaultReturnNumber) {
  // With the default enabled, the tracker's own defaultNumber takes the place of the centre's
  // number at the end of the command.
  target_.enableDefault = 1;
  target_.defaultNumber = "+886955555555";
  const commands::SmsCommandResult result = Rectangle().Ok();
  ASSERT_TRUE(result.command) << result.message;
  EXPECT_EQ(result.command->text,
            "?4,358899001234567,R,E12130.6001,N2503.0721,E12110.5002,S2503.0721,in,30,0,0,+886955555555!");
}

TEST_F(GeofenceEditorTest, PassesLetterFormThroughButRefusesGrammarCharacters) {
  GeofenceEditorModel model = Rectangle();
  model.firstLongitude = "E12130.6001";
  model.firstLatitude = "N2503.0721";
  model.secondLongitude = "E12110.5002";
  model.secondLatitude = "0";  // not checked for zero in letter form
  EXPECT_EQ(model.Ok().command->text, "?4,358899001234567,R,E12130.6001,N2503.0721,E12110.5002,0,in,30,0,0,+886223456789!");
  // A command ends with an exclamation mark, so one inside a field would end it early. The whole
  // command is refused, not just the field.
  model.secondLatitude = "S25!03";
  const commands::SmsCommandResult refused = model.Ok();
  EXPECT_FALSE(refused.command);
  EXPECT_NE(refused.message.find("must not contain"), std::string::npos);
}

TEST_F(GeofenceEditorTest, ChecksFieldsWithTheDialogsMessages) {
  // Each case spoils one field of a valid circle, so the message can come only from that field. A
  // radius of 0.5 is refused like zero.
  const struct {
    const char* name;
    void (*spoil)(GeofenceEditorModel&);
    const char* message;
  } cases[] = {
      {"empty centre", [](GeofenceEditorModel& m) { m.firstLatitude.clear(); }, kIncorrectCoordinateMessage},
      {"zero coordinate", [](GeofenceEditorModel& m) { m.firstLongitude = "0"; }, kMustInputAllFieldsMessage},
      {"zero radius", [](GeofenceEditorModel& m) { m.secondLongitude = "0.5"; }, kMustInputAllFieldsMessage},
      {"no interval", [](GeofenceEditorModel& m) { m.reportInterval = 0; }, kMustInputAllFieldsMessage},
      {"negative count", [](GeofenceEditorModel& m) { m.reportCount = -1; }, kMustInputAllFieldsMessage},
  };
  for (const auto& c : cases) {
    GeofenceEditorModel model = Circle();
    c.spoil(model);
    const commands::SmsCommandResult result = model.Ok();
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_FALSE(result.command) << c.name;
  }
  // A rectangle also needs its second latitude, which a circle leaves empty.
  GeofenceEditorModel rectangle = Rectangle();
  rectangle.secondLatitude.clear();
  EXPECT_EQ(rectangle.Ok().message, kIncorrectCoordinateMessage);

  target_.phone.clear();
  EXPECT_EQ(Circle().Ok().message, commands::kIncompleteTrackerMessage);
}

TEST_F(GeofenceEditorTest, TakesDrawnShapesFromThePage) {
  GeofenceEditorModel model(GeofenceMode::kSms, target_, centre_);
  // The argument is 0 for a rectangle and 1 for a circle. Starting to draw disables adding from
  // the map until a callback is accepted.
  EXPECT_EQ(model.StartDrawing(), (GeofenceScriptCall{"StartDrawRect", {"0"}}));
  EXPECT_FALSE(model.AddFromMapEnabled());
  EXPECT_FALSE(model.ApplyPageCallback("1005@25.1,121.4,25.0"));  // three parts for a rectangle
  EXPECT_FALSE(model.ApplyPageCallback("1007@1,2,3,4"));
  EXPECT_FALSE(model.AddFromMapEnabled());
  // The page sends latitude before longitude, the reverse of the command text.
  EXPECT_TRUE(model.ApplyPageCallback("1005@25.1,121.4,25.0,121.6"));
  EXPECT_TRUE(model.AddFromMapEnabled());
  EXPECT_EQ(model.firstLatitude, "25.1");
  EXPECT_EQ(model.firstLongitude, "121.4");
  EXPECT_EQ(model.secondLatitude, "25.0");
  EXPECT_EQ(model.secondLongitude, "121.6");

  // Changing the type returns the call that removes the drawn shape, and clears the fields so that
  // old corners cannot pass for a centre and radius.
  EXPECT_EQ(model.SetGeofenceType(GeofenceEditorModel::kCircle), (GeofenceScriptCall{"removeGeoFenceLayer", {}}));
  EXPECT_TRUE(model.firstLatitude.empty());
  EXPECT_EQ(model.FirstPointLabel(), "Center point :(Lon : Lat)");
  EXPECT_EQ(model.SecondPointLabel(), "Radius :");
  EXPECT_TRUE(model.UnitLabelVisible());
  EXPECT_EQ(model.StartDrawing(), (GeofenceScriptCall{"StartDrawRect", {"1"}}));
  EXPECT_FALSE(model.ApplyPageCallback("1006@25.01,121.51"));
  // A circle needs three parts, the last being the radius, which lands in secondLongitude.
  EXPECT_TRUE(model.ApplyPageCallback("1006@25.01,121.51,500"));
  EXPECT_EQ(model.firstLatitude, "25.01");
  EXPECT_EQ(model.firstLongitude, "121.51");
  EXPECT_EQ(model.secondLongitude, "500");
}

TEST_F(GeofenceEditorTest, DrawsTheCurrentFenceOrCentresTheMap) {
  Settings settings;
  // Without coordinates there is nothing to draw, so the map is centred from the settings instead.
  GeofenceEditorModel empty(GeofenceMode::kGprs, target_, centre_);
  EXPECT_EQ(empty.Title(), "GPRS Geofence Setup :  Truck 7");
  EXPECT_FALSE(empty.ReportFormatEnabled());
  EXPECT_EQ(empty.InitialDrawCalls(settings),
            (std::vector<GeofenceScriptCall>{{"ZoomTo", {"25.039", "121.543", "3"}}, {"AddOverviewMap", {}}}));
  EXPECT_EQ(Rectangle().InitialDrawCalls(settings),
            (std::vector<GeofenceScriptCall>{{"DrawAndZoomToRect", {"121.51", "25.0512", "121.175", "-25.0512"}}}));
  const auto circle = Circle().InitialDrawCalls(settings);
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(circle[0].function, "DrawAndZoomToCircle");
  // The page gets the circle's bounding box, not its centre; the second argument is the north
  // edge.
  EXPECT_EQ(circle[0].arguments[1], "25.01451");
  EXPECT_EQ(Circle().Title(), "SMS Geofence setup :  Truck 7");
  EXPECT_EQ(GeofencePagePath("/opt/n/Template", 0), "/opt/n/Template/geofence.htm");
  EXPECT_EQ(GeofencePagePath("/opt/n/Template", 1), "/opt/n/Template/geofencechina.htm");
}

}  // namespace
}  // namespace norvane

/*
 * Keeps a fence as text and turns it into script calls for the map page or into one SMS command.
 * Typed values and page callbacks land in the same four public fields, and their meaning follows
 * the shape: for a circle, the second longitude holds the radius and the second latitude is not
 * read. Ok() runs the setup check, then the field check, and builds the text only when both pass.
 */
#include "operator_models/geofence_editor_model.h"

#include "map/geofence_coordinates.h"
#include "map/geofence_geometry.h"
#include "operator_models/command_numbers.h"
#include "operator_models/setup_dialog_model.h"
#include "operator_models/setup_precondition.h"
#include "platform/number_text.h"
#include "protocol/commands/command_builder.h"
#include "protocol/split_fields.h"

namespace norvane {
namespace {

// Both prefixes must stay equally long: ApplyPageCallback() cuts either of them off by the length
// of this one.
constexpr std::string_view kRectangleCallback = "1005@";
constexpr std::string_view kCircleCallback = "1006@";
constexpr int kRectangleParts = 4;
constexpr int kCircleParts = 3;

// Zero counts as a field not filled in, so a decimal coordinate of exactly 0 does not pass.
bool IsNonZero(const std::string& text) { return ParseDecimalDegrees(text) != 0.0f; }

}  // namespace

std::filesystem::path GeofencePagePath(const std::filesystem::path& templateDir, int mapSource) {
  // Source 0 picks the first page; every other value picks the second.
  return templateDir / (mapSource == 0 ? "geofence.htm" : "geofencechina.htm");
}

GeofenceEditorModel::GeofenceEditorModel(GeofenceMode mode, commands::CommandTarget target,
                                         commands::CentreSettings centre)
    : mode_(mode), target_(std::move(target)), centre_(std::move(centre)) {}

std::string GeofenceEditorModel::Title() const {
  return commands::FormatTitle(mode_ == GeofenceMode::kSms ? "SMS Geofence setup :  %s" : "GPRS Geofence Setup :  %s",
                               target_.name);
}

std::string GeofenceEditorModel::FirstPointLabel() const {
  return geofenceType_ == kCircle ? "Center point :(Lon : Lat)" : "UpperLeft :(Lon : Lat)";
}

std::string GeofenceEditorModel::SecondPointLabel() const {
  return geofenceType_ == kCircle ? "Radius :" : "BottomRight:(Lon : Lat)";
}

GeofenceScriptCall GeofenceEditorModel::SetGeofenceType(int type) {
  // Any value other than kCircle becomes a rectangle, so the member holds only the two known
  // shapes.
  geofenceType_ = type == kCircle ? kCircle : kRectangle;
  // Old text must not survive a change of shape: a bottom-right longitude of 121.5 would otherwise
  // be taken for a radius.
  firstLongitude.clear();
  firstLatitude.clear();
  secondLongitude.clear();
  secondLatitude.clear();
  return {"removeGeoFenceLayer", {}};
}

GeofenceScriptCall GeofenceEditorModel::StartDrawing() {
  // The button comes back when ApplyPageCallback() accepts a shape.
  addFromMapEnabled_ = false;
  return {"StartDrawRect", {geofenceType_ == kCircle ? "1" : "0"}};
}

bool GeofenceEditorModel::ApplyPageCallback(std::string_view url) {
  const bool rectangle = url.starts_with(kRectangleCallback);
  if (!rectangle && !url.starts_with(kCircleCallback)) return false;
  std::vector<std::string> parts;
  const int count = SplitFields(url.substr(kRectangleCallback.size()), ",", parts, {.keepEmpty = true});
  // Checked before any assignment, so a callback with the wrong number of parts leaves the fields
  // and the button as they were.
  if (count != (rectangle ? kRectangleParts : kCircleParts)) return false;
  // The page reports latitude before longitude, the reverse of the order used in the dialog's
  // labels and in the drawing calls.
  firstLatitude = parts[0];
  firstLongitude = parts[1];
  if (rectangle) {
    secondLatitude = parts[2];
    secondLongitude = parts[3];
  } else {
    secondLongitude = parts[2];
  }
  addFromMapEnabled_ = true;
  return true;
}

std::vector<GeofenceScriptCall> GeofenceEditorModel::InitialDrawCalls(const Settings& settings) const {
  const bool rectangle = geofenceType_ == kRectangle;
  // The second latitude is required for a rectangle only, as a circle leaves it unused.
  const bool haveFence = !firstLongitude.empty() && !firstLatitude.empty() && !secondLongitude.empty() &&
                         (!rectangle || !secondLatitude.empty());
  // Letter-form coordinates are handled like a missing fence, because the drawing calls below work
  // on decimal degrees.
  if (!haveFence || LetterForm()) {
    return {{"ZoomTo", {settings.googleMapLat, settings.googleMapLon, settings.googleScale}}, {"AddOverviewMap", {}}};
  }
  if (rectangle) {
    return {{"DrawAndZoomToRect", {firstLongitude, firstLatitude, secondLongitude, secondLatitude}}};
  }
  const GeoPoint centre{ParseDecimalDegrees(firstLatitude), ParseDecimalDegrees(firstLongitude)};
  const auto arguments = CircleScriptArguments(centre, ParseLeadingInt(secondLongitude));
  return {{"DrawAndZoomToCircle", {arguments.begin(), arguments.end()}}};
}

bool GeofenceEditorModel::LetterForm() const {
  // The first longitude alone decides the form for all coordinate fields.
  return firstLongitude.starts_with('W') || firstLongitude.starts_with('E');
}

std::string GeofenceEditorModel::CoordinateProblem() const {
  const bool rectangle = geofenceType_ == kRectangle;
  if (firstLongitude.empty() || firstLatitude.empty() ||
      (rectangle && (secondLongitude.empty() || secondLatitude.empty()))) {
    return kIncorrectCoordinateMessage;
  }
  // The interval must be at least 1, while a count of 0 is accepted.
  if (reportInterval <= 0 || reportCount < 0) return kMustInputAllFieldsMessage;
  // Letter-form text leaves here because the zero test below reads the fields as decimal numbers.
  if (LetterForm()) return {};
  const bool coordinatesSet = rectangle ? IsNonZero(firstLongitude) && IsNonZero(firstLatitude) &&
                                              IsNonZero(secondLongitude) && IsNonZero(secondLatitude)
                                        : IsNonZero(firstLongitude) && IsNonZero(firstLatitude) &&
                                              ParseLeadingInt(secondLongitude) != 0;
  return coordinatesSet ? std::string() : kMustInputAllFieldsMessage;
}

std::string GeofenceEditorModel::BuildText() const {
  const bool letters = LetterForm();
  // Letter-form text enters the command as typed; decimal text is parsed and reformatted first.
  const auto longitude = [letters](const std::string& text) {
    return letters ? text : FormatGeofenceLongitude(ParseDecimalDegrees(text));
  };
  const auto latitude = [letters](const std::string& text) {
    return letters ? text : FormatGeofenceLatitude(ParseDecimalDegrees(text));
  };
  // The mode changes only the command code; the fields after it are the same for both.
  commands::CommandBuilder builder(mode_ == GeofenceMode::kSms ? "?4" : "?11");
  builder.Text("IMEI", target_.imei);
  if (geofenceType_ == kCircle) {
    builder.Literal("C")
        .Text("Center longitude", longitude(firstLongitude))
        .Text("Center latitude", latitude(firstLatitude))
        .Number(ParseLeadingInt(secondLongitude));
  } else {
    builder.Literal("R")
        .Text("Upper-left longitude", longitude(firstLongitude))
        .Text("Upper-left latitude", latitude(firstLatitude))
        .Text("Bottom-right longitude", longitude(secondLongitude))
        .Text("Bottom-right latitude", latitude(secondLatitude));
  }
  // An alarmType of 1 gives "out", any other value "in".
  return builder.Literal(alarmType == 1 ? "out" : "in")
      .Number(reportInterval)
      .Number(reportCount)
      .Number(reportFormat)
      .Text("Return number", commands::SetupReplyTo(target_, centre_))
      .Finish();
}

commands::SmsCommandResult GeofenceEditorModel::Ok() const {
  // The first problem found is the one shown, so an incomplete setup is reported before a bad
  // coordinate.
  std::string problem = commands::SetupPreconditionProblem(centre_, target_);
  if (problem.empty()) problem = CoordinateProblem();
  if (!problem.empty()) return {std::move(problem), std::nullopt};
  try {
    return {{}, commands::SmsCommand{commands::DestinationNumber(target_), BuildText()}};
  } catch (const commands::CommandTextError& error) {
    // A value that the builder refuses becomes a message, which keeps the dialog open like a
    // failed check.
    return {error.what(), std::nullopt};
  }
}

}  // namespace norvane

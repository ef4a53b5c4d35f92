#pragma once
// The "Geofence setup" dialog as a plain model the desktop binds to: its
// lists, labels and fields, the checks on OK, the "?4" (SMS mode) or "?11"
// (GPRS mode) command it sends as an SMS, the shapes reported by its map
// page ("1005@..." rectangle, "1006@..." circle) and the page's script calls.
//
// Thread contract: main window's thread only (like the dialog it backs).
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "operator_models/command_context.h"
#include "operator_models/command_target.h"
#include "settings/settings.h"

namespace norvane {

inline constexpr const char* kIncorrectCoordinateMessage = "Incorrect coordinate";
inline constexpr const char* kMustInputAllFieldsMessage = "Must input all the fields";
inline constexpr const char* kGeofencePageMissingMessage = "Google Map file is not found, please reinstall Norvane.";

enum class GeofenceMode { kSms, kGprs };

// One script function call on the geofence page.
struct GeofenceScriptCall {
  std::string function;
  std::vector<std::string> arguments;
  bool operator==(const GeofenceScriptCall&) const = default;
};

// The page template for MAPSOURCE under the program's template folder.
std::filesystem::path GeofencePagePath(const std::filesystem::path& templateDir, int mapSource);

class GeofenceEditorModel {
 public:
  static constexpr int kRectangle = 0;
  static constexpr int kCircle = 1;
  static constexpr std::array<const char*, 2> kGeofenceTypeTexts = {"Rectangle", "Circle"};
  static constexpr std::array<const char*, 2> kAlarmTypeTexts = {"In Geofence", "Out Geofence"};
  static constexpr std::array<const char*, 2> kReportFormatTexts = {"0 - TEXT format", "1 - NMEA format"};

  GeofenceEditorModel(GeofenceMode mode, commands::CommandTarget target, commands::CentreSettings centre);

  std::string Title() const;
  // The report format is still sent in GPRS mode, but cannot be changed there.
  bool ReportFormatEnabled() const { return mode_ == GeofenceMode::kSms; }
  int geofenceType() const { return geofenceType_; }
  std::string FirstPointLabel() const;
  std::string SecondPointLabel() const;
  bool UnitLabelVisible() const { return geofenceType_ == kCircle; }
  bool AddFromMapEnabled() const { return addFromMapEnabled_; }

  // Changing the type swaps the labels and clears the coordinates; the page's
  // drawn fence is removed by the returned call.
  GeofenceScriptCall SetGeofenceType(int type);

  // "Add from GoogleMap": starts drawing the current shape and disables the button.
  GeofenceScriptCall StartDrawing();

  // A navigation reported by the page; returns true when it filled the fields.
  bool ApplyPageCallback(std::string_view url);

  // The calls that draw the current fence three seconds after the page is
  // loaded; with no fence typed, the map is centred as the settings say.
  std::vector<GeofenceScriptCall> InitialDrawCalls(const Settings& settings) const;

  // OK: a message to show (the dialog stays open) or the SMS to send.
  commands::SmsCommandResult Ok() const;

  int alarmType = 0;
  int reportFormat = 1;
  int reportInterval = 0;  // seconds
  int reportCount = 0;
  std::string firstLongitude;   // upper-left or centre longitude
  std::string firstLatitude;    // upper-left or centre latitude
  std::string secondLongitude;  // bottom-right longitude or radius in metres
  std::string secondLatitude;   // bottom-right latitude (rectangle only)

 private:
  bool LetterForm() const;
  std::string CoordinateProblem() const;
  std::string BuildText() const;

  GeofenceMode mode_;
  commands::CommandTarget target_;
  commands::CentreSettings centre_;
  int geofenceType_ = kRectangle;
  bool addFromMapEnabled_ = true;
};

}  // namespace norvane

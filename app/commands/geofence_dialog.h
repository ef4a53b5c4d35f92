#pragma once
// "Geofence setup": one rectangle or circle fence for one tracker, typed in
// as coordinates or drawn on the map page inside the dialog, sent as "?4"
// (SMS mode) or "?11" (GPRS mode) in an SMS. The fields, labels, checks and
// command come from GeofenceEditorModel; this class shows them and talks to
// the page: the drawn shape comes back as a page request, and three seconds
// after the page has loaded the current fence is drawn.
//
// Thread contract: window thread only.
#include <optional>
#include <string>

#include <QDialog>
#include <QPoint>
#include <QTimer>

#include "app/map_bridge.h"
#include "operator_models/geofence_editor_model.h"
#include "settings/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineView;

namespace norvane::app {

class GeofencePage;
class UserNotices;

inline constexpr int kFenceDrawDelayMs = 3000;  // after the page has loaded, before the fence is drawn
inline constexpr const char* kGeofenceScriptErrorCaption = "Javascript error";
inline constexpr int kClickSlopPixels = 2;  // a press and release closer than this is a click

class GeofenceDialog : public QDialog {
  Q_OBJECT
 public:
  GeofenceDialog(GeofenceMode mode, commands::CommandTarget target, commands::CentreSettings centre,
                 const Settings& settings, std::string templateFolder, UserNotices& notices, QWidget* parent = nullptr);

  // Loads the page chosen by MAPSOURCE; false (and the message shown) when it is missing.
  bool LoadPage();
  // A request of the page, the text after "app:".
  void OnPageRequest(const QString& text);
  // "OK" as the operator presses it.
  void Ok();
  void reject() override;

  // The SMS built when "OK" was accepted.
  const std::optional<commands::SmsCommand>& command() const { return command_; }
  const GeofenceEditorModel& model() const { return model_; }
  MapBridge& bridge() { return bridge_; }
  bool pageLoaded() const { return bridge_.IsAttached(); }

  QComboBox* typeList() { return type_; }
  QComboBox* alarmList() { return alarm_; }
  QComboBox* formatList() { return format_; }
  QLineEdit* intervalEdit() { return interval_; }
  QLineEdit* countEdit() { return count_; }
  QLineEdit* firstLongitudeEdit() { return firstLon_; }
  QLineEdit* firstLatitudeEdit() { return firstLat_; }
  QLineEdit* secondLongitudeEdit() { return secondLon_; }
  QLineEdit* secondLatitudeEdit() { return secondLat_; }
  QLabel* firstPointLabel() { return firstLabel_; }
  QLabel* secondPointLabel() { return secondLabel_; }
  QLabel* unitLabel() { return unit_; }
  QPushButton* addFromMapButton() { return addFromMap_; }
  QPushButton* okButton() { return ok_; }
  QWebEngineView* webView() { return web_; }

 signals:
  // The current fence has been drawn (or the map centred) after the page loaded.
  void fenceDrawn();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChangeType(int type);
  void AddFromMap();
  void DrawCurrentFence();
  void ShowFields();
  void StoreFields();
  void Run(const GeofenceScriptCall& call);

  GeofenceEditorModel model_;
  const Settings& settings_;
  std::string templateFolder_;
  UserNotices& notices_;
  QComboBox* type_;
  QComboBox* alarm_;
  QComboBox* format_;
  QLineEdit* interval_;
  QLineEdit* count_;
  QLineEdit* firstLon_;
  QLineEdit* firstLat_;
  QLineEdit* secondLon_;
  QLineEdit* secondLat_;
  QLabel* firstLabel_;
  QLabel* secondLabel_;
  QLabel* unit_;
  QPushButton* addFromMap_;
  QPushButton* ok_;
  QWebEngineView* web_;
  GeofencePage* page_;
  MapBridge bridge_;
  QTimer drawTimer_;
  QPoint pressAt_;
  std::optional<commands::SmsCommand> command_;
};

}  // namespace norvane::app

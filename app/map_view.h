#pragma once
// The main window's map: the map page in a browser view, its start-up
// sequence and the live, query and single-point layers drawn through the
// map bridge.
//
// Start-up: the page chosen by MAPSOURCE is loaded from the template folder
// (a missing file is reported and the program goes on without a map). Two
// seconds after the page has loaded the page is attached and the map started
// ("ZoomTo" at the stored view, "AddOverviewMap"); one second later the
// automatic starts run (GPRS service, SMS link), through SetAutoStart. They
// run also when the page is missing or fails to load, a second after that:
// an unattended centre must not stop taking reports over a map file.
//
// Every failed script call is reported to the notices with the function name
// and the caption "JScripCall error"; drawing then goes on with its next call.
//
// Thread contract: window thread only. Reports from GPRS workers reach it as
// queued calls of the main window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "app/map_bridge.h"
#include "map/tile_area.h"
#include "map/tile_source.h"
#include "settings/settings.h"
#include "store/tracker_record.h"

class QWebEngineView;

namespace norvane::app {

class UserNotices;

// The area and zoom level in view.
struct MapBounds {
  GeoBounds area;
  int zoom = 0;
};

inline constexpr int kPageSettleMs = 2000;      // after the page has loaded, before the map starts
inline constexpr int kAutoStartDelayMs = 1000;  // after the map start, before the automatic starts
inline constexpr int kMapResultTimeoutMs = 3000;  // "GetMapInfo", "GetCenterPoint"
inline constexpr const char* kMapScriptErrorCaption = "JScripCall error";
inline constexpr const char* kMapFileMissingText = "Google Map file is not found, please reinstall Norvane.";

class MapView : public QWidget {
  Q_OBJECT
 public:
  MapView(const Settings& settings, std::string templateFolder, UserNotices& notices, QWidget* parent = nullptr);

  // Loads the page (the view's first update); false when the template is missing.
  bool LoadPage();
  bool IsMapReady() const { return mapReady_; }
  bool IsStarted() const { return started_; }
  // Runs once, one second after the map started or the page failed.
  void SetAutoStart(std::function<void()> autoStart) { autoStart_ = std::move(autoStart); }

  void SetShowTrack(bool on) { showTrack_ = on; }
  bool ShowTrack() const { return showTrack_; }

  // Live layer.
  void NewLivePoint(const TrackerRecord& tracker, bool oldestDropped);
  void RedrawAllTracks(const std::vector<TrackerRecord>& trackers);
  void RemoveLiveLayer();
  // Query layer and single-point items.
  void DrawQueryPage(const std::vector<PositionReport>* page,
                     const std::function<int(const std::string& imei)>& iconOfImei);
  void RemoveQueryLayer();
  void PanToRecord(const PositionReport& record);
  void CoordinateQuery(double latitude, double longitude);

  // Map centre and zoom for the settings at close: "lat,lon,zoom" or nothing.
  void ReadMapInfo(MapBridge::ResultHandler done);
  // The view, or nothing when the page does not answer.
  void ReadMapBounds(std::function<void(std::optional<MapBounds>)> done);

  // Where the tiles come from now (the settings' MBTiles file, the cache, the tile server).
  std::shared_ptr<TileSource> tileSource();
  // Draws the tiles again from tileSource(), after the settings changed.
  void ReloadTiles();

  MapBridge& bridge() { return bridge_; }
  QWebEngineView* webView() { return web_; }
  const std::string& templateFolder() const { return templateFolder_; }

 signals:
  // The map has been started ("ZoomTo" and "AddOverviewMap" sent).
  void mapStarted();

 private:
  void OnLoadFinished(bool ok);
  void StartMap();

  const Settings& settings_;
  std::string templateFolder_;
  UserNotices& notices_;
  QWebEngineView* web_;
  MapBridge bridge_;
  QTimer settleTimer_;
  QTimer autoStartTimer_;
  std::function<void()> autoStart_;
  bool mapReady_ = false;
  bool started_ = false;
  bool autoStarted_ = false;
  bool showTrack_ = false;
};

}  // namespace norvane::app

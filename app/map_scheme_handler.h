#pragma once
// Answers the "norvane-map:" requests of one browser profile: pages from the
// template folder (nothing outside it), tiles from the tile source, fetched
// by a small pool of worker threads so that the window never waits for the
// network. A tile that cannot be had fails its request: the page then shows
// its offline country outlines there.
//
// Thread contract: window thread, except the workers, which only run
// TileSource::Find and hand their answer back to the window thread.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

#include "map/tile_source.h"
#include "settings/settings.h"

class QWebEngineProfile;

namespace norvane::app {

inline constexpr const char* kMapPageHost = "page";
inline constexpr const char* kMapTileHost = "tiles";
// The tile server's usage rules allow two connections at most.
inline constexpr int kTileWorkers = 2;
// Beyond this many tiles waiting, a request fails at once rather than queue without end.
inline constexpr int kMaxWaitingTiles = 256;

class MapSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // The profile's handler, installed on first use.
  static MapSchemeHandler& Of(QWebEngineProfile* profile);
  ~MapSchemeHandler() override;

  // Pages come from `templateFolder` and tiles from the settings' MBTiles file, the cache and tile server.
  void Configure(const std::string& templateFolder, const Settings& settings);
  std::shared_ptr<TileSource> source() const { return source_; }

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  explicit MapSchemeHandler(QObject* parent);
  void ServePage(QWebEngineUrlRequestJob* job);
  void ServeTile(QWebEngineUrlRequestJob* job);

  std::filesystem::path templateFolder_;
  std::shared_ptr<TileSource> source_;
  QThreadPool workers_;
  std::atomic<bool> closing_{false};
  int waiting_ = 0;
};

}  // namespace norvane::app

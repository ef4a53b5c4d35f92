/*
 * Loads the map page, starts it through the script bridge and then sends drawing calls over that
 * same bridge. Control runs from LoadPage to OnLoadFinished and on through two single-shot timers:
 * the settle timer leads to StartMap, and StartMap or a failure arms the auto-start timer. The
 * settings are held by reference, so a load, a map start or a tile request works with their values
 * at that moment.
 */
#include "app/map_view.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/map_scheme.h"
#include "app/map_scheme_handler.h"
#include "app/map_start.h"
#include "app/track_drawing.h"
#include "app/user_notices.h"

namespace norvane::app {
namespace {

// Returns the bytes unchanged, line ends included; a file that cannot be opened gives the same
// empty string as an empty one.
std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

MapView::MapView(const Settings& settings, std::string templateFolder, UserNotices& notices, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      templateFolder_(std::move(templateFolder)),
      notices_(notices),
      web_(new QWebEngineView(this)),
      bridge_(this) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(web_);
  bridge_.SetFailureHandler([this](const QString& functionName) {
    notices_.ShowMessage(functionName, QString::fromLatin1(kMapScriptErrorCaption));
  });
  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(kPageSettleMs);
  connect(&settleTimer_, &QTimer::timeout, this, [this] {
    if (mapReady_) bridge_.Attach(web_->page());
    // Posted, as the map start of the original runs from the message queue.
    QMetaObject::invokeMethod(this, &MapView::StartMap, Qt::QueuedConnection);
  });
  autoStartTimer_.setSingleShot(true);
  autoStartTimer_.setInterval(kAutoStartDelayMs);
  connect(&autoStartTimer_, &QTimer::timeout, this, [this] {
    if (!autoStart_ || autoStarted_) return;  // a page that loads again starts nothing twice
    // Set before the call, so a timeout that arrives while the callback runs an event loop of its
    // own does not enter it again. A timeout with no callback set leaves the flag false.
    autoStarted_ = true;
    autoStart_();
  });
  connect(web_, &QWebEngineView::loadFinished, this, &MapView::OnLoadFinished);
}

bool MapView::LoadPage() {
  const std::filesystem::path page = std::filesystem::path(templateFolder_) / MainMapTemplate(settings_);
  std::error_code error;
  // The error_code overload does not throw, so a path that cannot be examined counts as a missing
  // file.
  if (!std::filesystem::is_regular_file(page, error)) {
    mapReady_ = false;
    notices_.ShowMessage(QString::fromLatin1(kMapFileMissingText), QStringLiteral("Norvane"));
    // Nothing is loaded on this path, so no loadFinished will come to arm the timer.
    autoStartTimer_.start();
    return false;
  }
  // From here mapReady_ says that the template file was found, not that the page has loaded.
  mapReady_ = true;
  web_->load(ServeMapPage(web_->page()->profile(), templateFolder_,
                          QString::fromStdString(page.filename().string()), settings_));
  return true;
}

void MapView::OnLoadFinished(bool ok) {
  if (!ok) {
    autoStartTimer_.start();
    return;
  }
  // Starting a running timer begins its interval again, so a second load within the two seconds
  // still leads to one StartMap.
  settleTimer_.start();
}

// Runs after each load that settles, so mapStarted can be emitted more than once; only the
// automatic starts are held to one run, by autoStarted_.
void MapView::StartMap() {
  if (mapReady_) bridge_.Attach(web_->page());
  bridge_.Call(ZoomToStoredView(settings_));
  bridge_.Call(QStringLiteral("AddOverviewMap"));
  started_ = true;
  autoStartTimer_.start();
  emit mapStarted();
}

void MapView::NewLivePoint(const TrackerRecord& tracker, bool oldestDropped) {
  // With tracks switched off a live point sends nothing, whereas RedrawAllTracks sends its calls
  // in either state and passes the flag along.
  if (!showTrack_) return;
  bridge_.Run(LivePointCalls(tracker, oldestDropped, templateFolder_));
}

void MapView::RedrawAllTracks(const std::vector<TrackerRecord>& trackers) {
  bridge_.Run(RedrawAllTracksCalls(trackers, showTrack_, templateFolder_));
}

void MapView::RemoveLiveLayer() { bridge_.Call(QStringLiteral("RemoveMapMarkers")); }

void MapView::DrawQueryPage(const std::vector<PositionReport>* page,
                            const std::function<int(const std::string& imei)>& iconOfImei) {
  bridge_.Run(QueryPageCalls(page, iconOfImei, templateFolder_));
}

void MapView::RemoveQueryLayer() { bridge_.Call(QStringLiteral("RemoveQueryMarkers")); }

void MapView::PanToRecord(const PositionReport& record) {
  if (record.gpsDate == "0000/00/00") return;
  // Read anew for each record, so an edited template shows at the next pan.
  const std::string infoTemplate = ReadTextFile(std::filesystem::path(templateFolder_) / "GRPSInfo.htm");
  bridge_.Run(PanToRecordCalls(record, infoTemplate));
}

void MapView::CoordinateQuery(double latitude, double longitude) {
  bridge_.Call(CoordinateQueryCall(latitude, longitude, templateFolder_));
}

void MapView::ReadMapInfo(MapBridge::ResultHandler done) {
  bridge_.CallForResult(QStringLiteral("GetMapInfo"), {}, kMapResultTimeoutMs, std::move(done));
}

void MapView::ReadMapBounds(std::function<void(std::optional<MapBounds>)> done) {
  bridge_.CallForResult(QStringLiteral("GetMapBounds"), {}, kMapResultTimeoutMs,
                        [done = std::move(done)](std::optional<QString> text) {
                          // No answer becomes an empty string, which does not split into five
                          // parts and so ends as nullopt.
                          const QStringList parts = text.value_or(QString()).split(QLatin1Char(','));
                          if (parts.size() != 5) return done(std::nullopt);
                          bool ok[5] = {};
                          MapBounds view{{parts[0].toDouble(&ok[0]), parts[1].toDouble(&ok[1]),
                                          parts[2].toDouble(&ok[2]), parts[3].toDouble(&ok[3])},
                                         parts[4].toInt(&ok[4])};
                          // A failed conversion yields 0, which would pass for a real coordinate,
                          // so all five flags are needed. "24,120,26,122,8" gives an area and zoom
                          // 8; with "8.5" at the end toInt fails and the caller gets nothing.
                          if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4])) return done(std::nullopt);
                          done(view);
                        });
}

std::shared_ptr<TileSource> MapView::tileSource() {
  MapSchemeHandler& handler = MapSchemeHandler::Of(web_->page()->profile());
  // Configure comes before source(), so the caller gets the source for the present settings. The
  // shared pointer keeps that source alive for as long as the caller holds it.
  handler.Configure(templateFolder_, settings_);
  return handler.source();
}

void MapView::ReloadTiles() {
  // Called for its Configure step alone; the redraw must come after it, or the page would ask for
  // tiles under the earlier settings.
  tileSource();
  bridge_.Call(QStringLiteral("RedrawTiles"));
}

}  // namespace norvane::app

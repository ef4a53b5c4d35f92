/*
 * Answers the requests of the map scheme, told apart by host: template files are read at once,
 * tiles are looked up on pool threads. A worker only fetches the bytes; the result is queued back
 * to the handler's thread, where the job is answered and waiting_ is counted. Configure must run
 * first, since tile requests fail while there is no source.
 */
#include "app/map_scheme_handler.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include <QBuffer>
#include <QMimeDatabase>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

#include "app/map_scheme.h"

namespace norvane::app {
namespace {

// The file `relative` names inside `folder`, or nothing when it would lie outside it.
std::optional<std::filesystem::path> FileInside(const std::filesystem::path& folder, const QString& relative) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
  if (error) return std::nullopt;
  // relative_path() drops the leading slash; with it, the "/" operator would discard the root.
  // Links and ".." are resolved before the comparison below.
  const std::filesystem::path file =
      std::filesystem::weakly_canonical(root / std::filesystem::path(relative.toStdString()).relative_path(), error);
  if (error) return std::nullopt;
  // Compares whole path components, not characters: for the root "/srv/maps", the file
  // "/srv/maps2/a.html" stops at "maps" and is refused.
  const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (rootEnd != root.end() || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

QByteArray ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return QByteArray::fromStdString(text.str());
}

void Reply(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, const QByteArray& data) {
  // The job reads the buffer after this function has returned, so the job owns it and frees it.
  auto* body = new QBuffer(job);
  body->setData(data);
  job->reply(mimeType, body);
}

// "/z/x/y" of a tile that exists at its zoom level.
std::optional<TileId> TileOf(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() != 3) return std::nullopt;
  bool ok[3] = {};
  const TileId tile{parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2])};
  if (!ok[0] || !ok[1] || !ok[2] || tile.zoom < 0 || tile.zoom > kMaxTileZoom) return std::nullopt;
  // The zoom is checked first because a negative shift is undefined. Zoom 3 has 8 tiles per edge,
  // so x and y run from 0 to 7.
  const int edge = 1 << tile.zoom;
  if (tile.x < 0 || tile.x >= edge || tile.y < 0 || tile.y >= edge) return std::nullopt;
  return tile;
}

}  // namespace

// Keeps one handler per profile: the first call installs it, with the profile as owner, and later
// calls find it again.
MapSchemeHandler& MapSchemeHandler::Of(QWebEngineProfile* profile) {
  // The profile hands out its handlers as const; this one is ours to configure.
  auto* handler =
      const_cast<MapSchemeHandler*>(qobject_cast<const MapSchemeHandler*>(profile->urlSchemeHandler(kMapScheme)));
  if (handler == nullptr) {
    handler = new MapSchemeHandler(profile);
    profile->installUrlSchemeHandler(kMapScheme, handler);
  }
  return *handler;
}

MapSchemeHandler::MapSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {
  workers_.setMaxThreadCount(kTileWorkers);
}

MapSchemeHandler::~MapSchemeHandler() {
  closing_ = true;  // a fetch under way gives up at once
  // Workers use closing_ and post to this object, so they must end before its members are
  // destroyed.
  workers_.waitForDone();
}

void MapSchemeHandler::Configure(const std::string& templateFolder, const Settings& settings) {
  templateFolder_ = templateFolder;
  TileSourceConfig config{settings.tileServer, settings.mbtilesFile, DefaultTileCacheFile()};
  // Requests under way keep the source they started with.
  if (!source_ || !(source_->config() == config)) source_ = std::make_shared<TileSource>(std::move(config));
}

void MapSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QString host = job->requestUrl().host();
  if (host == QLatin1String(kMapPageHost)) {
    ServePage(job);
  } else if (host == QLatin1String(kMapTileHost)) {
    ServeTile(job);
  } else {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  }
}

void MapSchemeHandler::ServePage(QWebEngineUrlRequestJob* job) {
  // Decoded, so that "%20" matches a blank in a file name, and FileInside judges the path that is
  // really opened.
  const auto file = FileInside(templateFolder_, job->requestUrl().path(QUrl::FullyDecoded));
  if (!file) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file->string()));
  Reply(job, type.name().toUtf8(), ReadFile(*file));
}

void MapSchemeHandler::ServeTile(QWebEngineUrlRequestJob* job) {
  const auto tile = TileOf(job->requestUrl().path());
  if (!tile || !source_) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  // Counts tiles queued, being fetched or waiting to be delivered. Past the limit a request fails
  // at once instead of lengthening the queue.
  if (waiting_ >= kMaxWaitingTiles) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  ++waiting_;
  // The job may be deleted during the fetch, so the worker carries a guarded pointer and leaves
  // its use to the handler's thread.
  workers_.start([this, source = source_, tile = *tile, target = QPointer<QWebEngineUrlRequestJob>(job)] {
    auto data = source->Find(tile, &closing_);
    QMetaObject::invokeMethod(
        this,
        [this, target, data = std::move(data)] {
          // Comes before the checks, so an abandoned or failed tile gives its place back too.
          --waiting_;
          if (target.isNull()) return;  // the page no longer wants it (scrolled away, closed)
          if (!data) {
            target->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
          }
          // A tile request has no file name to go by, so the type is found from the bytes.
          const QByteArray bytes = QByteArray::fromStdString(*data);
          Reply(target, QMimeDatabase().mimeTypeForData(bytes).name().toUtf8(), bytes);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace norvane::app

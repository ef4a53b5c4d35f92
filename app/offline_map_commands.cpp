/*
 * Adds two menu actions, one that changes the map file named in the settings and one that
 * downloads the tiles of the current view. The first writes the settings and then has the map
 * reload its tiles. The second asks the page for its view, checks for a server, lets the operator
 * choose a depth and reports the counts. Only the download runs on a worker thread; a nested event
 * loop keeps the window thread responsive meanwhile.
 */
#include "app/offline_map_commands.h"

#include <atomic>
#include <memory>
#include <vector>

#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QProgressDialog>
#include <QThread>

#include "app/area_download_dialog.h"
#include "app/map_scheme_handler.h"
#include "app/map_view.h"
#include "app/plain_text_widgets.h"
#include "map/area_download.h"
#include "map/mbtiles_file.h"

namespace norvane::app {
namespace {

constexpr const char* kOfflineCaption = "Offline Map";

void Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  const std::unique_ptr<QMessageBox> box(
      PlainMessageBox(icon, QString::fromLatin1(kOfflineCaption), text, QMessageBox::Ok, parent));
  box->exec();
}

void ChooseOfflineMapFile(MapView& map, Settings& settings) {
  const QString chosen = QFileDialog::getOpenFileName(
      &map, QStringLiteral("Offline Map File (MBTiles)"), QString::fromStdString(settings.mbtilesFile),
      QStringLiteral("MBTiles files (*.mbtiles);;All files (*)"));
  if (chosen.isEmpty()) {
    // No file chosen while one is in use: the operator may want to stop using it.
    if (settings.mbtilesFile.empty()) return;
    const std::unique_ptr<QMessageBox> box(PlainMessageBox(
        QMessageBox::Question, QString::fromLatin1(kOfflineCaption),
        QStringLiteral("Stop using %1 as the offline map?").arg(QString::fromStdString(settings.mbtilesFile)),
        QMessageBox::Yes | QMessageBox::No, &map));
    if (box->exec() != QMessageBox::Yes) return;
    settings.mbtilesFile.clear();
  } else {
    // The file is opened as a trial before the setting is written, so a refused file leaves the
    // earlier choice in force.
    if (!MbtilesFile::OpenReadOnly(chosen.toStdString())) {
      Tell(&map, QMessageBox::Warning, QStringLiteral("%1 is no MBTiles map file.").arg(chosen));
      return;
    }
    settings.mbtilesFile = chosen.toStdString();
  }
  map.ReloadTiles();
}

// Runs the download on a worker thread behind a progress dialog with Cancel.
AreaDownloadResult RunDownload(TileSource& source, std::vector<TileId> tiles, QWidget* parent) {
  QProgressDialog progress(QStringLiteral("Downloading map tiles for offline use..."), QStringLiteral("Cancel"), 0,
                           static_cast<int>(tiles.size()), parent);
  // Keeps the parent window from taking input while the nested loop below runs.
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // Otherwise the dialog would hide itself on reaching its maximum, before the worker has ended.
  progress.setAutoClose(false);
  std::atomic<bool> cancel{false};
  // Cancel only raises the flag; the loop below still waits for the worker, so the result holds
  // the counts up to that point.
  QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });
  AreaDownloadResult result;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    result = DownloadArea(source, tiles, cancel, [&progress](uint64_t done, uint64_t) {
      // Widgets may be touched only in the window thread, so the value is posted there. With the
      // dialog as context, calls still waiting when it is destroyed are dropped.
      QMetaObject::invokeMethod(&progress, [&progress, done] { progress.setValue(static_cast<int>(done)); },
                                Qt::QueuedConnection);
    });
  }));
  QEventLoop loop;
  // Connected before start, so a worker that ends at once is not missed: its signal is queued to
  // this thread and handled inside exec.
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  // The finished signal comes shortly before the thread has really ended; waiting makes it right
  // to read the result and delete the QThread.
  worker->wait();
  return result;
}

void DownloadViewForOffline(MapView& map) {
  // The view arrives later through the callback, so all further steps stand inside it.
  map.ReadMapBounds([&map](std::optional<MapBounds> view) {
    if (!view) {
      Tell(&map, QMessageBox::Warning, QStringLiteral("The map does not tell its view; nothing was downloaded."));
      return;
    }
    // Holding the shared pointer keeps this source alive through the dialog and the whole
    // download.
    const std::shared_ptr<TileSource> source = map.tileSource();
    if (!source->HasServer()) {
      Tell(&map, QMessageBox::Information,
           QStringLiteral("No tile server is set (setting TILESERVER): there is nothing to download from."));
      return;
    }
    AreaDownloadDialog dialog(view->area, view->zoom, source->TypicalTileBytes(), &map);
    if (dialog.exec() != QDialog::Accepted) return;
    const AreaDownloadResult result =
        RunDownload(*source, TilesInArea(view->area, view->zoom, dialog.deepestZoom()), &map);
    // Each arg call fills the lowest marker left, so the order of the calls must follow the
    // numbers in the text.
    Tell(&map, result.failed ? QMessageBox::Warning : QMessageBox::Information,
         QStringLiteral("%1 tiles downloaded, %2 were already offline, %3 could not be fetched%4.")
             .arg(result.fetched)
             .arg(result.alreadyOffline)
             .arg(result.failed)
             .arg(result.cancelled ? QStringLiteral(" (cancelled)") : QString()));
  });
}

}  // namespace

void AddOfflineMapCommands(QMenu* menu, MapView& map, Settings& settings) {
  menu->addSeparator();
  // The map as context ends the connection with it; the settings are held by reference and must
  // live as long as the action can be used.
  menu->addAction(QStringLiteral("Offline Map File (MBTiles)..."), &map,
                  [&map, &settings] { ChooseOfflineMapFile(map, settings); });
  menu->addAction(QStringLiteral("Download Map Area for Offline Use..."), &map,
                  [&map] { DownloadViewForOffline(map); });
}

}  // namespace norvane::app

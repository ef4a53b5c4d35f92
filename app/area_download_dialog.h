#pragma once
// Asks how deep a download of the map's view for offline use goes: zoom
// levels from the view's own down to the one chosen, with the tile count and
// size it would take shown before anything starts. Above kMaxDownloadTiles
// the dialog refuses (OK disabled) and says why.
#include <QDialog>

#include "map/tile_area.h"

class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace norvane::app {

class AreaDownloadDialog : public QDialog {
  Q_OBJECT
 public:
  AreaDownloadDialog(const GeoBounds& area, int viewZoom, uint64_t typicalTileBytes, QWidget* parent = nullptr);

  int deepestZoom() const;
  QSpinBox* zoomBox() { return zoom_; }
  QLabel* estimateLabel() { return estimate_; }
  QDialogButtonBox* buttons() { return buttons_; }

 private:
  void UpdateEstimate();

  GeoBounds area_;
  int viewZoom_;
  uint64_t typicalTileBytes_;
  QSpinBox* zoom_;
  QLabel* estimate_;
  QDialogButtonBox* buttons_;
};

}  // namespace norvane::app

/*
 * Lets the operator pick the deepest zoom level of an area download and keeps OK enabled only
 * while the tile count is within the limit. Each change of the spin box runs UpdateEstimate(),
 * which recounts the tiles, rewrites the label and sets the button. The caller reads deepestZoom()
 * once the dialog has been accepted.
 */
#include "app/area_download_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace norvane::app {

AreaDownloadDialog::AreaDownloadDialog(const GeoBounds& area, int viewZoom, uint64_t typicalTileBytes, QWidget* parent)
    : QDialog(parent),
      area_(area),
      viewZoom_(viewZoom),
      typicalTileBytes_(typicalTileBytes),
      zoom_(new QSpinBox(this)),
      estimate_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle(QStringLiteral("Download Map Area"));
  zoom_->setRange(viewZoom, kMaxTileZoom);
  // Starts at the deepest level that fits the tile limit, but not below the view's own zoom, which
  // is the lower end of the range.
  zoom_->setValue(std::max(viewZoom, DeepestZoomWithin(area, viewZoom, kMaxTileZoom, kMaxDownloadTiles)));
  estimate_->setTextFormat(Qt::PlainText);
  estimate_->setWordWrap(true);
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("Zoom levels %1 to").arg(viewZoom), zoom_);
  layout->addRow(estimate_);
  layout->addRow(buttons_);
  connect(zoom_, &QSpinBox::valueChanged, this, &AreaDownloadDialog::UpdateEstimate);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The signal was connected after the start value was set, so the first estimate has to be made
  // here.
  UpdateEstimate();
}

int AreaDownloadDialog::deepestZoom() const { return zoom_->value(); }

void AreaDownloadDialog::UpdateEstimate() {
  const uint64_t count = CountTilesInArea(area_, viewZoom_, deepestZoom());
  // Megabytes are decimal: 500 tiles of 20000 bytes are 10000000 bytes, shown as 10.0 MB.
  QString text = QStringLiteral("The map in view: %1 tiles, about %2 MB (%3 tiles at most per download).")
                     .arg(count)
                     .arg(static_cast<double>(count * typicalTileBytes_) / 1e6, 0, 'f', 1)
                     .arg(kMaxDownloadTiles);
  // A count equal to the limit is still allowed.
  const bool allowed = count <= kMaxDownloadTiles;
  if (!allowed) text += QStringLiteral("\nToo many tiles: choose fewer zoom levels or a smaller area.");
  estimate_->setText(text);
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(allowed);
}

}  // namespace norvane::app

#include "app/device/transfer_progress_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace norvane::app {

TransferProgressView::TransferProgressView(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), details_(new QLabel(this)) {
  bar_->setRange(0, 100);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
  layout->addWidget(details_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // the details line stays under the bar
  Clear();
}

void TransferProgressView::Show(const transfer::TransferProgress& progress) {
  bar_->setValue(progress.Percent());
  // Nothing measured yet (a transfer just starting) says nothing rather than "0 bytes".
  details_->setText(progress.bytesDone == 0 && progress.bytesTotal == 0
                        ? QString()
                        : QString::fromStdString(transfer::DescribeTransferProgress(progress)));
}

void TransferProgressView::Clear() {
  bar_->setValue(0);
  details_->clear();
}

}  // namespace norvane::app

#pragma once
// The progress of a firmware upload or EPO download in a dialog: the bar, and
// under it the bytes so far, the rate and the time left.
//
// Thread contract: window thread only.
#include <QWidget>

#include "device/transfer/transfer_progress.h"

class QLabel;
class QProgressBar;

namespace norvane::app {

class TransferProgressView : public QWidget {
  Q_OBJECT
 public:
  explicit TransferProgressView(QWidget* parent = nullptr);

  void Show(const transfer::TransferProgress& progress);
  void Clear();

  QProgressBar* bar() { return bar_; }
  QLabel* details() { return details_; }

 private:
  QProgressBar* bar_;
  QLabel* details_;
};

}  // namespace norvane::app

#pragma once
// The "GPRS Tool" pane: the tracker tree, the GPRS service box, the latest
// data of the selected tracker and the SMS link status.
//
// Thread contract: window thread only.
#include <string>
#include <vector>

#include <QWidget>

#include "protocol/position_report.h"
#include "store/tracker_record.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace norvane::app {

class GprsToolPane : public QWidget {
  Q_OBJECT
 public:
  explicit GprsToolPane(const std::string& templateFolder, QWidget* parent = nullptr);

  // Clears the tree and lists the trackers: "name(model)" with the icon, and
  // the IMEI, phone and model name under it; expanded. A list that would show
  // the same as the tree already does is not drawn again (link changes of
  // many trackers ask for a redraw each).
  void FillTree(const std::vector<TrackerRecord>& trackers);
  void ShowLatest(const PositionReport& report);
  void ShowService(bool running, int port, const QString& address);
  void ShowSkypeStatus(const QString& text);

  QTreeWidget* tree() { return tree_; }
  QPushButton* addButton() { return add_; }
  QPushButton* manageButton() { return manage_; }
  QCheckBox* showTrackBox() { return showTrack_; }
  // The IMEI of the tracker of the selected tree item, or empty.
  std::string SelectedImei() const;

 private:
  std::string templateFolder_;
  std::string shownKey_;  // what the tree shows, to skip redrawing the same
  QTreeWidget* tree_;
  QPushButton* add_;
  QPushButton* manage_;
  QCheckBox* showTrack_;
  QLabel* serviceStatus_;
  QLabel* serviceServer_;
  QLabel* servicePort_;
  QLabel* latestName_;
  QLabel* latestCoord_;
  QLabel* latestGpsTime_;
  QLabel* latestReceiveTime_;
  QLabel* latestAltitude_;
  QLabel* latestStatus_;
  QLabel* skypeStatus_;
};

}  // namespace norvane::app

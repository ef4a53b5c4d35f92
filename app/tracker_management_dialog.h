#pragma once
// "Tracker Management": the registered trackers with New, Edit and Delete.
//
// The setup pages are reached through an editor function, so the window's
// tests can enter values without driving a modal dialog.
//
// Thread contract: window thread only.
#include <functional>
#include <optional>

#include <QDialog>

#include "store/tracker_registry.h"

class QPushButton;
class QTreeWidget;

namespace norvane::app {

class UserNotices;

inline constexpr const char* kTrackerListColumnSpec = "User, 110; Country,80; Phone, 100; IMEI, 140";

class TrackerManagementDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the setup pages filled with `initial`; the entered tracker, or nothing on Cancel.
  using Editor = std::function<std::optional<TrackerRecord>(const TrackerRecord& initial)>;

  TrackerManagementDialog(TrackerRegistry& registry, Editor editor, UserNotices& notices, QWidget* parent = nullptr);

  void NewTracker();
  void EditSelected();
  void DeleteSelected();
  // Whether the list changed while the dialog was open (the window refreshes
  // its views), and whether a tracker's icon changed (the map redraws).
  bool changed() const { return changed_; }
  bool iconChanged() const { return iconChanged_; }

  QTreeWidget* list() { return list_; }

 signals:
  void trackersChanged();

 private:
  void Refill();
  bool Report(const RegistryOutcome& outcome);

  TrackerRegistry& registry_;
  Editor editor_;
  UserNotices& notices_;
  QTreeWidget* list_;
  bool changed_ = false;
  bool iconChanged_ = false;
};

}  // namespace norvane::app

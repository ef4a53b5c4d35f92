#pragma once
// "GPRS Commands": the newest stored GPRS commands of one tracker or of all,
// with their states, read again every second so the operator sees a command
// go out, get its answer or expire; a queued one can be cancelled here.
//
// Thread contract: window thread only. The table of commands is read on this
// thread: it is small and indexed, so a read does not hold up the window.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>

#include "operator_models/command_list_model.h"
#include "store/command_table.h"
#include "store/tracker_registry.h"

class QComboBox;
class QPushButton;
class QTableWidget;
class QTimer;

namespace norvane::app {

class UserNotices;

inline constexpr const char* kCommandListTitle = "GPRS Commands";
inline constexpr const char* kAllTrackersText = "All trackers";
inline constexpr size_t kCommandListLimit = 200;
inline constexpr int kCommandListRefreshMs = 1000;

class CommandListDialog : public QDialog {
  Q_OBJECT
 public:
  // Lists the commands of the tracker with IMEI `openedFor`, or of all when it is empty or not registered.
  CommandListDialog(CommandTable& commands, const TrackerRegistry& registry, UserNotices& notices,
                    const std::string& openedFor, QWidget* parent = nullptr);

  // Reads the commands again; keeps the selected command selected.
  void Refresh();

  QTableWidget* table() { return table_; }
  QComboBox* trackerFilter() { return filter_; }
  QPushButton* cancelButton() { return cancel_; }
  QPushButton* closeButton() { return close_; }

 private:
  std::optional<size_t> SelectedRow() const;
  void ShowRows(std::optional<int64_t> selected);
  void UpdateCancelButton();
  void CancelSelected();

  CommandTable& commands_;
  const TrackerRegistry& registry_;
  UserNotices& notices_;
  commands::CommandListModel model_{{}, {}};
  // A database that stays unreadable is reported once, not on every refresh.
  bool readFailed_ = false;
  QComboBox* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer* refresh_ = nullptr;
};

}  // namespace norvane::app

#pragma once
// The main window: the map in the middle, the panes "GPRS Tool", "Query Tool"
// and "Output" around it, the menus, and the GPRS service state in the status
// bar. It ties the core's pieces together and saves the settings when it closes.
//
// Thread contract: window thread only. Worker threads reach it through
// LiveIntake::Accept and the queued calls of the GPRS sink.
#include <memory>
#include <string>

#include <QMainWindow>
#include <QTimer>

#include "app/script_call.h"
#include "settings/settings.h"
#include "store/position_log.h"
#include "store/query_tool.h"
#include "store/tracker_registry.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace norvane::app {

class AlarmNotices;
class CommandDesk;
class DesktopGprsService;
class GprsToolPane;
class LiveIntake;
class MapView;
class OutputPane;
class QueryController;
class QueryToolPane;
class UserNotices;
struct IntakeOutcome;

inline constexpr const char* kQtSettingsCompany = "Ostrel";
inline constexpr const char* kQtSettingsApplication = "Norvane";
inline constexpr const char* kQtSettingsSection = "Settings";
// The menu commands the user put on the toolbar, by their menu text.
inline constexpr const char* kToolbarCommandsKey = "toolbarCommands";
inline constexpr const char* kStopGprsQuestion = "Stop GPRS service";
// Link changes of many trackers at once (all log on after a restart) redraw the tree once.
inline constexpr int kTreeRefreshDelayMs = 200;
// Live points are drawn in batches: one round trip to the page for all reports of this period.
inline constexpr int kLiveDrawBatchMs = 50;

struct MainWindowParts {
  Settings& settings;
  TrackerRegistry& registry;
  PositionLog& log;
  std::string templateFolder;
  // Message boxes; nullptr = real boxes. Tests record them instead.
  UserNotices* notices = nullptr;
  // The data source `log` works on (the "Database" dialog tells where it is).
  std::string dataSource = kDefaultDataSourceName;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowParts parts);
  ~MainWindow() override;

  MapView& map() { return *map_; }
  LiveIntake& intake() { return *intake_; }
  DesktopGprsService& gprs() { return *gprs_; }
  GprsToolPane& gprsTool() { return *gprsTool_; }
  QueryToolPane& queryTool() { return *queryPane_; }
  QueryController& query() { return *query_; }
  OutputPane& output() { return *output_; }
  AlarmNotices& alarms() { return *alarms_; }
  QLabel* serviceStatusLabel() { return statusOnOff_; }
  // A console's status: which servers it follows (setting CONSOLEMODE).
  QLabel* consoleStatusLabel() { return statusConsole_; }

  // Menu commands.
  void BasicSetup();
  void TrackerManagement();
  // "Database...": the database's size, rows per tracker, retention and journal backlog.
  void ShowDatabase();
  // In console mode these start and stop following the server nodes.
  void StartGprsService();
  void StopGprsService();
  // The stored GPRS commands of the tracker selected in the tree (of all when none is).
  void ShowGprsCommands();
  void ToggleGprsService();
  // A GPRS command from the dialogs, stored for delivery; a refusal is shown.
  void QueueGprsCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds);
  // Refills the tracker tree and the query tool's tracker list; redraws the tracks when asked.
  void RefreshTrackerViews(bool redrawTracks);
  void SetShowTrack(bool on);

  // Worker threads' notices, already on the window thread.
  void ShowGprsStatus(const QString& line);
  void ShowJournalBacklog(quint64 reports, qint64 oldestReceiveTime);

  // The toolbar and the menu commands that may go on it, in menu order.
  QToolBar* toolbar() { return toolbar_; }
  const QList<QAction*>& toolbarCommands() const { return toolbarCommands_; }
  // Puts these commands on the toolbar, in menu order, instead of those on it.
  void ShowOnToolbar(const QList<QAction*>& commands);
  // "Customize..." of the toolbar's menu.
  void CustomizeToolbar();
  // The toolbar's (and the panes') context menu, with "Customize...".
  QMenu* createPopupMenu() override;

 public slots:
  // A later start of the program: comes to the front.
  void ActivateFromOtherInstance();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateMenus();
  void CreateStatusBar();
  void CreatePanes();
  void ShowServiceState();
  // Console mode: follows the server nodes, their status texts shown in the status bar.
  void Follow();
  void OnReportShown(const IntakeOutcome& outcome);
  void FinishClose();
  void RedrawTracks(const std::vector<TrackerRecord>& trackers);
  void AddTracker();
  // The dialogs that come with the device and command work.
  void Kv310Setup();
  void Kv220Setup();
  void UpdateFirmware();
  void EpoUpload();
  void SendCommandBySkype();
  void About();

  MainWindowParts parts_;
  std::unique_ptr<UserNotices> ownNotices_;
  UserNotices* notices_;
  QueryTool queryTool_;
  MapView* map_;
  GprsToolPane* gprsTool_ = nullptr;
  QueryToolPane* queryPane_ = nullptr;
  OutputPane* output_ = nullptr;
  LiveIntake* intake_;
  // Declared after the intake: destroyed first, so no worker notifies a gone sink.
  std::unique_ptr<DesktopGprsService> gprs_;
  QueryController* query_ = nullptr;
  std::unique_ptr<AlarmNotices> alarms_;
  CommandDesk* commands_ = nullptr;  // tracker commands, SMS link, tracker menu
  QToolBar* toolbar_ = nullptr;
  QList<QAction*> toolbarCommands_;
  QLabel* statusOnOff_ = nullptr;
  QLabel* statusPort_ = nullptr;
  QLabel* statusAddress_ = nullptr;
  QLabel* statusBacklog_ = nullptr;
  QLabel* statusConsole_ = nullptr;
  QString consoleStatus_;  // the follower's newest
  QTimer treeRefresh_;
  QTimer liveDraw_;
  std::vector<ScriptCall> pendingLiveCalls_;
  bool closing_ = false;
  bool closeReady_ = false;
};

}  // namespace norvane::app

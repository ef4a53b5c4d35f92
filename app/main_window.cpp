/*
 * Builds the main window and joins its parts: panes, menus and status bar come first, then the
 * live intake's signals are connected to the list, the map, the tree and the alarms. New track
 * points and tracker status changes are gathered by two single-shot timers, so a burst of reports
 * costs few redraws. Service commands change gprs_ and then let ShowServiceState read the state
 * back into the status bar and the GPRS pane. Closing takes two passes through closeEvent, because
 * the map's view is read asynchronously and the service must stop in between.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include "app/alarm_notices.h"
#include "app/basic_setup_dialog.h"
#include "app/command_icons.h"
#include "app/commands/command_desk.h"
#include "app/commands/command_list_dialog.h"
#include "app/database_dialog.h"
#include "app/desktop_gprs_service.h"
#include "app/device/device_menu_commands.h"
#include "app/export_file_filters.h"
#include "app/gprs_tool_pane.h"
#include "app/live_intake.h"
#include "app/map_start.h"
#include "app/map_view.h"
#include "app/message_box_notices.h"
#include "app/offline_map_commands.h"
#include "app/output_pane.h"
#include "app/plain_text_widgets.h"
#include "app/query_controller.h"
#include "app/query_tool_pane.h"
#include "app/registry_change.h"
#include "app/toolbar_customize_dialog.h"
#include "app/tracker_management_dialog.h"
#include "app/tracker_setup_dialog.h"
#include "app/window_layout.h"
#include "platform/xdg_paths.h"
#include "store/cg_odbc_ex.h"
#include "tracking/journal_drainer.h"
#include "tracking/report_journal.h"

namespace norvane::app {
namespace {

const char* const kAlarmSoundFile = "alarm.wav";
const char* const kNotFollowingText = "Console: not following the Norvane servers (GPRS Service > Start GPRS Service)";

// Runs `action` when the label is clicked.
class ClickFilter : public QObject {
 public:
  // The parent owns the filter; given the watched label as parent, the filter lives just as long
  // as it.
  ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // A press of any mouse button counts. Returning false below lets the label still handle the
    // event itself.
    if (event->type() == QEvent::MouseButtonPress) action_();
    return false;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// The members depend on one another: notices_ must be ready before map_, and intake_ before gprs_.
// C++ initializes them in the order the class declares them, not in the order of this list, so the
// declarations must keep to that. Message boxes are made only when the caller brings no notices of
// its own.
MainWindow::MainWindow(MainWindowParts parts)
    : parts_(std::move(parts)),
      ownNotices_(parts_.notices ? nullptr : std::make_unique<MessageBoxNotices>(this)),
      notices_(parts_.notices ? parts_.notices : ownNotices_.get()),
      queryTool_(parts_.log, parts_.registry),
      map_(new MapView(parts_.settings, parts_.templateFolder, *notices_, this)),
      intake_(new LiveIntake(parts_.registry, parts_.templateFolder, this)),
      gprs_(std::make_unique<DesktopGprsService>(parts_.registry, parts_.log, *intake_, parts_.settings)),
      alarms_(std::make_unique<AlarmNotices>(this, QString::fromStdString((ProgramFolder() / kAlarmSoundFile).string()))) {
  setWindowTitle(QStringLiteral("Norvane"));
  setObjectName(QStringLiteral("CMainFrame"));
  setCentralWidget(map_);
  // The order counts: the View menu lists the docks that CreatePanes has made, and the command
  // desk below takes the tree of gprsTool_.
  CreatePanes();
  CreateMenus();
  CreateStatusBar();
  // The desk reaches the window through these callbacks. The selected IMEI and the intake are
  // asked for at each use, not handed over once, so a new selection or a restarted service is
  // seen.
  commands_ = new CommandDesk({parts_.settings, parts_.registry, *notices_, parts_.templateFolder, this, gprsTool_->tree(),
                               [this] { return gprsTool_->SelectedImei(); },
                               [this](const QString& text) { gprsTool_->ShowSkypeStatus(text); },
                               [this] { return gprs_->intake(); },
                               [this](const std::string& imei, const std::string& text, int mode, int ttlSeconds) {
                                 QueueGprsCommand(imei, text, mode, ttlSeconds);
                               },
                               [this](const std::string&) { TrackerManagement(); },
                               [this](const std::string&) { TrackerManagement(); }}, this);

  intake_->SetLiveList(&output_->liveModel());
  connect(intake_, &LiveIntake::reportShown, this, &MainWindow::OnReportShown);
  connect(intake_, &LiveIntake::messageLogLine, output_, &OutputPane::AddLogLine);
  connect(intake_, &LiveIntake::gprsStatus, this, &MainWindow::ShowGprsStatus);
  connect(intake_, &LiveIntake::journalBacklog, this, &MainWindow::ShowJournalBacklog);
  liveDraw_.setSingleShot(true);
  liveDraw_.setInterval(kLiveDrawBatchMs);
  connect(&liveDraw_, &QTimer::timeout, this, [this] {
    // The calls gathered from several reports go to the page in one run, and the list is emptied
    // for the next batch.
    map_->bridge().Run(pendingLiveCalls_);
    pendingLiveCalls_.clear();
  });
  treeRefresh_.setSingleShot(true);
  treeRefresh_.setInterval(kTreeRefreshDelayMs);
  connect(&treeRefresh_, &QTimer::timeout, this, [this] { RefreshTrackerViews(false); });
  connect(intake_, &LiveIntake::trackerStatus, this, [this] {
    // A running timer is left alone: restarting it at each status change would let a steady stream
    // put the refresh off without end.
    if (!treeRefresh_.isActive()) treeRefresh_.start();
  });
  connect(intake_, &LiveIntake::logonNotice, this,
          [this](const QString& text) { alarms_->LogonNotice(text.toStdString()); });
  connect(intake_, &LiveIntake::geofenceAlarm, this,
          [this](const PositionReport& report, bool stored) { alarms_->GeofenceAlarm(report, stored); });
  connect(intake_, &LiveIntake::lowBatteryAlarm, this,
          [this](const PositionReport& report, bool stored) { alarms_->LowBatteryAlarm(report, stored); });
  map_->SetAutoStart([this] {
    // A console that did not follow would show nothing live: it follows whatever AUTOGPRS says.
    if (parts_.settings.autoGprs || parts_.settings.consoleMode) StartGprsService();
    if (parts_.settings.autoSkype) commands_->sms().AutoStart();
  });

  QSettings layout(QString::fromLatin1(kQtSettingsCompany), QString::fromLatin1(kQtSettingsApplication));
  layout.beginGroup(QString::fromLatin1(kQtSettingsSection));
  RestoreWindowLayout(*this, layout);
  // The key's presence decides, not the list's length: a toolbar the user emptied stays empty,
  // while a first start without the key keeps the default that CreateMenus has set.
  if (layout.contains(QString::fromLatin1(kToolbarCommandsKey))) {
    const QStringList names = layout.value(QString::fromLatin1(kToolbarCommandsKey)).toStringList();
    QList<QAction*> saved;
    // Commands are recognized by their text, so renaming one drops it from toolbars saved earlier.
    // Saved names that match no command are passed over.
    for (QAction* command : toolbarCommands_)
      if (names.contains(command->text())) saved.append(command);
    ShowOnToolbar(saved);
  }
  layout.endGroup();

  // No redraw is asked for, as the map page is loaded only by the queued call below.
  RefreshTrackerViews(false);
  ShowServiceState();
  // The page loads once the window is up, as the view's first update did.
  QMetaObject::invokeMethod(map_, &MapView::LoadPage, Qt::QueuedConnection);
}

// Defined here because the unique_ptr members need the complete types of what they delete, and
// this file includes them.
MainWindow::~MainWindow() = default;

void MainWindow::CreatePanes() {
  gprsTool_ = new GprsToolPane(parts_.templateFolder, this);
  queryPane_ = new QueryToolPane(this);
  output_ = new OutputPane(this);
  const struct {
    QWidget* widget;
    const char* caption;
    const char* objectName;
    Qt::DockWidgetArea area;
  } panes[] = {
      {gprsTool_, "GPRS Tool", "GprsToolPane", Qt::LeftDockWidgetArea},
      {queryPane_, "Query Tool", "QueryToolPane", Qt::RightDockWidgetArea},
      {output_, "Output", "OutputPane", Qt::BottomDockWidgetArea},
  };
  for (const auto& pane : panes) {
    auto* dock = new QDockWidget(QString::fromLatin1(pane.caption), this);
    // Qt finds docks in a saved window state by object name. A changed name makes a saved layout
    // lose track of that pane.
    dock->setObjectName(QString::fromLatin1(pane.objectName));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    dock->setWidget(pane.widget);
    addDockWidget(pane.area, dock);
  }
  ArrangeDocks(*this);

  // Made after the panes, since it takes the query pane and the model of the output pane.
  query_ = new QueryController(queryTool_, parts_.registry, parts_.settings, *queryPane_, output_->queryModel(), *map_,
                               *notices_, this);
  query_->SetSavePathPrompt([this] {
    QString selectedFilter;
    // A cancelled dialog gives an empty path, which is passed on like any other. The filter the
    // user picked, not only the typed name, goes into the choice of export format.
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(), ExportFileFilters(), &selectedFilter);
    return QueryController::ExportTarget(path, ExportFormatOfFilter(selectedFilter));
  });
  connect(queryPane_->findButton(), &QPushButton::clicked, query_, &QueryController::Find);
  connect(queryPane_->deleteButton(), &QPushButton::clicked, query_, &QueryController::Delete);
  connect(queryPane_->prevButton(), &QPushButton::clicked, query_, &QueryController::PrevPage);
  connect(queryPane_->nextButton(), &QPushButton::clicked, query_, &QueryController::NextPage);
  connect(queryPane_->locateButton(), &QPushButton::clicked, query_, &QueryController::Locate);
  connect(queryPane_->exportButton(), &QPushButton::clicked, query_, &QueryController::Export);
  connect(gprsTool_->addButton(), &QPushButton::clicked, this, &MainWindow::AddTracker);
  connect(gprsTool_->manageButton(), &QPushButton::clicked, this, &MainWindow::TrackerManagement);
  connect(gprsTool_->showTrackBox(), &QCheckBox::toggled, this, &MainWindow::SetShowTrack);
  connect(output_, &OutputPane::liveRecordChosen, map_, &MapView::PanToRecord);
  connect(output_, &OutputPane::queryRecordChosen, map_, &MapView::PanToRecord);
}

void MainWindow::CreateMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Basic Setup"), this, &MainWindow::BasicSetup);
  file->addSeparator();
  file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

  toolbar_ = addToolBar(QStringLiteral("Toolbar"));
  toolbar_->setObjectName(QStringLiteral("Toolbar"));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  QAction* statusBarAction = view->addAction(QStringLiteral("&Status Bar"));
  statusBarAction->setCheckable(true);
  statusBarAction->setChecked(true);
  connect(statusBarAction, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
  // Qt's own toggle action stays in step when the toolbar is hidden some other way, such as from
  // the context menu. The status bar has no such action, so the one above is connected by hand.
  QAction* toolbarAction = toolbar_->toggleViewAction();
  toolbarAction->setText(QStringLiteral("Toolbar"));
  view->addAction(toolbarAction);
  view->addSeparator();
  // Finds the docks as direct children of the window, so a dock added after this point gets no
  // entry in the menu.
  for (QDockWidget* pane : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) view->addAction(pane->toggleViewAction());
  view->addSeparator();
  AddOfflineMapCommands(view, *map_, parts_.settings);

  QMenu* management = menuBar()->addMenu(QStringLiteral("Management"));
  QAction* trackers = management->addAction(QStringLiteral("Tracker Management"), this, &MainWindow::TrackerManagement);
  management->addAction(QStringLiteral("KV-310 Setup"), this, &MainWindow::Kv310Setup);
  management->addAction(QStringLiteral("KV-220 Setup"), this, &MainWindow::Kv220Setup);
  management->addAction(QStringLiteral("Update KV-310 Firmware"), this, &MainWindow::UpdateFirmware);
  management->addAction(QStringLiteral("KV-310 EPO Upload"), this, &MainWindow::EpoUpload);
  management->addSeparator();
  management->addAction(QStringLiteral("Database..."), this, &MainWindow::ShowDatabase);

  QMenu* skype = menuBar()->addMenu(QStringLiteral("Skype"));
  skype->addAction(QStringLiteral("Send Command by Skype"), this, &MainWindow::SendCommandBySkype);

  QMenu* gprs = menuBar()->addMenu(QStringLiteral("GPRS Service"));
  QAction* start = gprs->addAction(QStringLiteral("Start GPRS Service"), this, &MainWindow::StartGprsService);
  QAction* stop = gprs->addAction(QStringLiteral("Stop GPRS Service"), this, &MainWindow::StopGprsService);
  gprs->addAction(QStringLiteral("GPRS Commands..."), this, &MainWindow::ShowGprsCommands);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About Norvane..."), this, &MainWindow::About);

  // The View menu is left out, so its toggles cannot be put on the toolbar. The order of the menus
  // here is also the order of the commands on the toolbar.
  for (QMenu* menu : {file, management, skype, gprs, help})
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) toolbarCommands_.append(action);
  GiveCommandsIcons(toolbarCommands_);
  // Only the default: the constructor replaces it when a saved selection exists.
  ShowOnToolbar({start, stop, trackers});
}

// Walks toolbarCommands_, not the argument, so commands keep menu order however they were chosen.
// The default {start, stop, trackers} shows Tracker Management first, because the Management menu
// was gathered before GPRS Service.
void MainWindow::ShowOnToolbar(const QList<QAction*>& commands) {
  // Takes the actions off the toolbar without deleting them; they belong to their menus.
  toolbar_->clear();
  for (QAction* command : toolbarCommands_)
    if (commands.contains(command)) toolbar_->addAction(command);
}

void MainWindow::CustomizeToolbar() {
  ToolbarCustomizeDialog dialog(toolbarCommands_, toolbar_->actions(), this);
  if (dialog.exec() == QDialog::Accepted) ShowOnToolbar(dialog.chosen());
}

QMenu* MainWindow::createPopupMenu() {
  QMenu* menu = QMainWindow::createPopupMenu();
  // Qt returns null when the window has no dock or toolbar to list; "Customize..." needs a menu
  // even then. The caller takes over the menu.
  if (menu == nullptr) menu = new QMenu(this);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Customize..."), this, &MainWindow::CustomizeToolbar);
  return menu;
}

void MainWindow::CreateStatusBar() {
  statusOnOff_ = new QLabel(this);
  statusPort_ = new QLabel(this);
  statusAddress_ = new QLabel(this);
  statusOnOff_->setToolTip(QStringLiteral("GPRS service status, ON or OFF"));
  statusPort_->setToolTip(QStringLiteral("GPRS service listen port number"));
  statusAddress_->setToolTip(QStringLiteral("GPRS service listen IP address"));
  for (QLabel* pane : {statusOnOff_, statusPort_, statusAddress_}) {
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setMinimumWidth(48);
    pane->setAlignment(Qt::AlignCenter);
    // Permanent widgets stay visible while showMessage displays a passing line, as ShowGprsStatus
    // does.
    statusBar()->addPermanentWidget(pane);
  }
  statusOnOff_->installEventFilter(new ClickFilter(statusOnOff_, [this] { ToggleGprsService(); }));
  // Shown only while answered reports wait for the database (it is away or slow).
  statusBacklog_ = new QLabel(this);
  statusBacklog_->setToolTip(QStringLiteral("Reports answered and kept in the journal until the database takes them"));
  statusBacklog_->setFrameShape(QFrame::Panel);
  statusBacklog_->setFrameShadow(QFrame::Sunken);
  statusBacklog_->setVisible(false);
  statusBar()->addPermanentWidget(statusBacklog_);
  statusConsole_ = PlainLabel(this);  // shows database error texts
  statusConsole_->setToolTip(QStringLiteral("This desktop runs no GPRS service: it shows what the Norvane servers on its database take"));
  statusConsole_->setFrameShape(QFrame::Panel);
  statusConsole_->setFrameShadow(QFrame::Sunken);
  statusBar()->addPermanentWidget(statusConsole_);
}

// Reads the state from gprs_ at each call and remembers none, so it has to run after whatever
// starts or stops the service or changes the mode. A console shows one status text in place of the
// port and address fields.
void MainWindow::ShowServiceState() {
  const bool console = parts_.settings.consoleMode;
  statusPort_->setVisible(!console);
  statusAddress_->setVisible(!console);
  statusConsole_->setVisible(console);
  if (console) {
    const bool following = gprs_->IsFollowing();
    statusOnOff_->setText(following ? QStringLiteral("ON") : QStringLiteral("OFF"));
    statusConsole_->setText(following ? consoleStatus_ : QString::fromLatin1(kNotFollowingText));
    // A console listens on no port, hence 0 and an empty address.
    gprsTool_->ShowService(following, 0, QString());
    return;
  }
  const bool running = gprs_->IsRunning();
  const QString address = running ? QString::fromStdString(gprs_->ListenAddress()) : QString();
  statusOnOff_->setText(running ? QStringLiteral("ON") : QStringLiteral("OFF"));
  // The port listening, which a port of 0 in the settings leaves to the system.
  const int port = running ? gprs_->Port() : parts_.settings.port;
  statusPort_->setText(QString::number(port));
  statusAddress_->setText(address);
  gprsTool_->ShowService(running, port, address);
}

void MainWindow::StartGprsService() {
  // A console has no port: one that follows already goes on (a new one would skip the rows meanwhile).
  if (parts_.settings.consoleMode) {
    if (!gprs_->IsFollowing()) Follow();
    ShowServiceState();
    return;
  }
  // A start while running stops first, so that a port changed in the setup takes effect
  // and the status bar never names a port other than the one listening.
  if (gprs_->IsRunning() || gprs_->IsFollowing()) gprs_->Stop();
  std::string error;
  // A failed start shows its reason, and the refresh below then shows what gprs_ reports, not what
  // was asked for.
  if (!gprs_->Start(parts_.settings.port, error)) notices_->ShowMessage(QString::fromStdString(error), windowTitle());
  ShowServiceState();
}

void MainWindow::Follow() {
  // Set before following starts, so the window has a text to show until the first status arrives.
  consoleStatus_ = QString::fromLatin1(kLookingForServersText);
  gprs_->Follow([this](const std::string& status) {
    // Posted to the window: a call still queued when the window goes is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(status)] {
          consoleStatus_ = text;
          ShowServiceState();
        },
        Qt::QueuedConnection);
  });
}

// Turns an exception from the queueing into a message. The function returns normally either way,
// so the message is the operator's only sign that the command was not queued.
void MainWindow::QueueGprsCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds) {
  try {
    gprs_->QueueCommand(imei, text, mode, ttlSeconds);
  } catch (const std::exception& error) {
    notices_->ShowMessage(QStringLiteral("The command was not sent: the database refused it (%1). "
                                         "Check the database (Database menu) and send it again.")
                              .arg(QString::fromStdString(error.what())),
                          windowTitle());
  }
}

void MainWindow::StopGprsService() {
  gprs_->Stop();
  ShowServiceState();
}

void MainWindow::ToggleGprsService() {
  // Following counts as on, just like running. Turning on needs no question; turning off asks
  // first, since a click on the status bar field is enough to get here.
  if (!gprs_->IsRunning() && !gprs_->IsFollowing()) {
    StartGprsService();
  } else if (notices_->AskYesNo(QString::fromLatin1(kStopGprsQuestion), windowTitle())) {
    StopGprsService();
  }
}

void MainWindow::BasicSetup() {
  BasicSetupDialog dialog(parts_.settings, [this] {
    // A database error gives a message and an empty country list, so the dialog stays usable
    // without the database.
    try {
      return parts_.log.Countries();
    } catch (const CGOdbcEx& error) {
      notices_->ShowMessage(QString::fromStdString(error.message()), windowTitle());
      return std::vector<Country>{};
    }
  }, *notices_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  parts_.settings = dialog.values();
  // Console mode switched either way takes effect now: one stops, the other starts.
  if (parts_.settings.autoGprs || parts_.settings.consoleMode) {
    StartGprsService();
  } else {
    StopGprsService();
  }
}

void MainWindow::RefreshTrackerViews(bool redrawTracks) {
  // One snapshot feeds the tree, the query names and the redraw, so the three agree even if the
  // registry changes meanwhile.
  const auto trackers = parts_.registry.Snapshot();
  gprsTool_->FillTree(trackers);
  std::vector<std::string> names;
  for (const auto& tracker : trackers) names.push_back(tracker.name);
  queryPane_->SetTrackerNames(names);
  if (redrawTracks && map_->ShowTrack()) RedrawTracks(trackers);
}

void MainWindow::SetShowTrack(bool on) {
  map_->SetShowTrack(on);
  // Redrawn from the registry because OnReportShown discards the map calls of points that arrive
  // while tracks are hidden. Switching tracks on therefore brings those points back, as far as
  // they are still kept.
  RedrawTracks(parts_.registry.Snapshot());
}

void MainWindow::RedrawTracks(const std::vector<TrackerRecord>& trackers) {
  // The redraw holds every kept point; live points waiting to be drawn would come twice.
  pendingLiveCalls_.clear();
  // Nothing is left to draw; the next live point starts the timer again.
  liveDraw_.stop();
  map_->RedrawAllTracks(trackers);
}

// Modeless: the operator may watch the map while the counts come in.
void MainWindow::ShowDatabase() {
  auto* dialog = new DatabaseDialog(parts_.log, parts_.dataSource,
                                    DefaultJournalOptions(parts_.settings.journalMaxMb).folder, this);
  // No pointer is kept: closing deletes the dialog, and one still open goes with the window, its
  // parent. Each call opens a new dialog.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void MainWindow::ShowGprsCommands() {
  auto* dialog = new CommandListDialog(gprs_->commands(), parts_.registry, *notices_, gprsTool_->SelectedImei(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void MainWindow::TrackerManagement() {
  // Runs each time a setup dialog opens, so the list is read afresh. When the read fails, the list
  // is empty and the setup opens all the same.
  auto countries = [this] {
    try {
      return parts_.log.Countries();
    } catch (const CGOdbcEx&) {
      return std::vector<Country>{};
    }
  };
  // The management dialog calls this to edit one tracker; nullopt means the operator cancelled.
  TrackerManagementDialog dialog(parts_.registry, [this, countries](const TrackerRecord& initial) {
    TrackerSetupDialog setup(initial, countries(), *notices_, this);
    return setup.exec() == QDialog::Accepted ? std::optional<TrackerRecord>(setup.Result()) : std::nullopt;
  }, *notices_, this);
  dialog.exec();
  // A redraw of the tracks is asked for only when an icon changed; other edits need just the tree
  // and the names.
  if (dialog.changed()) RefreshTrackerViews(dialog.iconChanged());
}

void MainWindow::AddTracker() {
  TrackerSetupDialog setup(TrackerRecord{}, {}, *notices_, this);
  if (setup.exec() != QDialog::Accepted) return;
  const RegistryOutcome outcome = RegistryChange([&] { return parts_.registry.Add(setup.Result()); });
  // A refused addition changes no view, so the refresh is skipped. After a success the tracks are
  // left alone, as the map has nothing yet to draw for a new tracker.
  if (!outcome.ok) {
    notices_->ShowMessage(QString::fromStdString(outcome.message), windowTitle());
    return;
  }
  RefreshTrackerViews(false);
}

void MainWindow::OnReportShown(const IntakeOutcome& outcome) {
  // Reports without a fix add nothing to the map but still reach ShowLatest below.
  if (outcome.inHistory && map_->ShowTrack()) {
    pendingLiveCalls_.insert(pendingLiveCalls_.end(), outcome.liveCalls.begin(), outcome.liveCalls.end());
    // Started by the first point of a batch and not restarted by later ones, so steady traffic
    // cannot hold the drawing back.
    if (!liveDraw_.isActive()) liveDraw_.start();
  }
  gprsTool_->ShowLatest(outcome.report);
}

void MainWindow::ShowGprsStatus(const QString& line) { statusBar()->showMessage(line); }

void MainWindow::ShowJournalBacklog(quint64 reports, qint64 oldestReceiveTime) {
  // The field disappears again as soon as a count of 0 arrives.
  statusBacklog_->setVisible(reports != 0);
  statusBacklog_->setText(QString::fromStdString(JournalBacklogText(reports, oldestReceiveTime, std::time(nullptr))));
}

void MainWindow::ActivateFromOtherInstance() {
  // raise() changes only the stacking order, so a minimized window is restored first.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The second pass: FinishClose has set the flag and called close() again. The layout is saved
  // here, while the docks and the toolbar still stand as the user left them.
  if (closeReady_) {
    QSettings layout(QString::fromLatin1(kQtSettingsCompany), QString::fromLatin1(kQtSettingsApplication));
    layout.beginGroup(QString::fromLatin1(kQtSettingsSection));
    SaveWindowLayout(*this, layout);
    QStringList names;
    // Saved as texts, which the constructor matches against the commands at the next start.
    for (QAction* command : toolbar_->actions()) names.append(command->text());
    layout.setValue(QString::fromLatin1(kToolbarCommandsKey), names);
    layout.endGroup();
    event->accept();
    return;
  }
  // The map's answer comes later: close again once the view is in the settings.
  event->ignore();
  // A further attempt to close while the map is being read is ignored, so the map is asked once
  // and the wait cursor is set once.
  if (closing_) return;
  closing_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!map_->bridge().IsAttached()) {
    FinishClose();
    return;
  }
  map_->ReadMapInfo([this](std::optional<QString> info) {
    // Without an answer the settings keep the view they had. FinishClose writes them to storage,
    // so the new view must be in them before it is called.
    if (info) ApplyMapInfo(info->toStdString(), parts_.settings);
    FinishClose();
  });
}

void MainWindow::FinishClose() {
  // No report may reach a window that is going away.
  gprs_->Stop();
  SaveSettings(parts_.settings);
  QApplication::restoreOverrideCursor();
  // Set before close(); otherwise closeEvent would stop at closing_ and ignore the event again.
  closeReady_ = true;
  close();
}

// Both setup commands run the same function with another model. When it returns true, the tree,
// the query names and any tracks on show are refreshed.
void MainWindow::Kv310Setup() {
  if (RunTrackerUsbSetup(device::TrackerModel::kKv310, parts_.settings, parts_.registry, *notices_,
                         CountriesOf(parts_.log), this)) {
    RefreshTrackerViews(true);
  }
}
void MainWindow::Kv220Setup() {
  if (RunTrackerUsbSetup(device::TrackerModel::kKv220, parts_.settings, parts_.registry, *notices_,
                         CountriesOf(parts_.log), this)) {
    RefreshTrackerViews(true);
  }
}
void MainWindow::UpdateFirmware() { RunFirmwareUpdate(parts_.settings, parts_.registry, *notices_, this); }
void MainWindow::EpoUpload() { RunEpoUpload(parts_.settings, *notices_, this); }
void MainWindow::SendCommandBySkype() { commands_->commands().SendCommandBySkype(); }

void MainWindow::About() {
  QMessageBox::about(this, QStringLiteral("About Norvane"),
                     QStringLiteral("Norvane\nTracking centre for KV-310 and KV-220 GSM/GPS trackers."));
}

}  // namespace norvane::app

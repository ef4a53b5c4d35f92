// norvane: the desktop tracking centre.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QMessageBox>

#include "app/guarded_application.h"
#include "app/icon_theme.h"
#include "app/instance_checker.h"
#include "app/main_window.h"
#include "app/map_scheme.h"
#include "app/output_pane.h"
#include "app/plain_text_widgets.h"
#include "app/template_folder.h"
#include "settings/settings.h"
#include "store/cg_odbc_ex.h"
#include "store/connection_pool.h"
#include "store/data_source.h"
#include "store/position_log.h"
#include "store/registry_watcher.h"
#include "store/retention_service.h"
#include "store/sqlite_library.h"
#include "store/tracker_registry.h"

namespace {

// One variable that is set and not empty is enough; an empty one counts as unset. QT_QPA_PLATFORM
// is among them because a platform such as offscreen needs no display.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Shows data store errors while there is no main window yet, hence the null parent. The box is a
// widget, so the application object must exist first; ShowError returns when the box is closed.
class StartupNotice : public norvane::DataStoreNotice {
 public:
  void ShowError(const std::string& text) override {
    const std::unique_ptr<QMessageBox> box(norvane::app::PlainMessageBox(
        QMessageBox::Critical, QStringLiteral("Norvane"), QString::fromStdString(text), QMessageBox::Ok, nullptr));
    box->exec();
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  // Asked before the application is built, because Qt aborts the process when it can connect to no
  // display.
  if (!HasDisplay()) {
    std::fputs("norvane: no display found (DISPLAY is not set). To receive and store tracker reports "
               "without a window, run norvane-server.\n", stderr);
    return 1;
  }
  norvane::SkipSqliteMemoryStatistics();
  // The map pages' schemes must be known before the application exists.
  norvane::app::RegisterPageSchemes();
  // Qt wants this attribute set before the application object is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  norvane::app::GuardedApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromLatin1(norvane::app::kQtSettingsCompany));
  QCoreApplication::setApplicationName(QString::fromLatin1(norvane::app::kQtSettingsApplication));
  norvane::app::UseInstalledIconTheme();

  norvane::app::InstanceChecker instance(QString::fromLatin1(norvane::app::kInstanceUniqueName));
  // Comes before the settings, the database and the window, so a second start that reaches the
  // first one opens none of them.
  if (instance.ActivatePreviousInstance(QCoreApplication::arguments())) return 0;
  const bool tracked = instance.TrackFirstInstance();

  norvane::Settings settings = norvane::LoadSettings();
  StartupNotice notice;
  std::unique_ptr<norvane::ConnectionPool> pool;
  norvane::DataSource source;
  // Without a data source and pool the registry and the log cannot be built, so a failure here
  // ends the program. A failed Load below is only shown, and the window still opens.
  try {
    source = norvane::OpenDataStore(settings.databaseDsn, notice);
    pool = std::make_unique<norvane::ConnectionPool>(source);
  } catch (const norvane::CGOdbcEx& error) {
    notice.ShowError(error.message() + "\nNorvane cannot open its database; check the data source " +
                     settings.databaseDsn + " (setting DATABASEDSN).");
    return 1;
  }
  norvane::TrackerRegistry registry(*pool);
  norvane::PositionLog log(*pool);
  try {
    registry.Load();
  } catch (const norvane::CGOdbcEx& error) {
    notice.ShowError(error.message());
  }

  // Locals are destroyed in reverse order: the retention service and the watcher go before the
  // window their callbacks capture, and the window goes before the registry and log it works on.
  // Keep that order when adding objects here.
  norvane::app::MainWindow mainWindow({settings, registry, log, norvane::app::TemplateFolder(), nullptr, source.name});
  if (tracked) {
    QObject::connect(&instance, &norvane::app::InstanceChecker::activated, &mainWindow,
                     &norvane::app::MainWindow::ActivateFromOtherInstance);
  }
  // Trackers that norvane-cli or another program adds, edits or removes show here without a restart.
  norvane::RegistryWatcher registryWatcher(registry, [&mainWindow] {
    // Posted, so that the views are touched on the window thread whichever thread the watcher
    // calls from.
    QMetaObject::invokeMethod(&mainWindow, [&mainWindow] { mainWindow.RefreshTrackerViews(true); }, Qt::QueuedConnection);
  });
  norvane::app::OutputPane& output = mainWindow.output();
  norvane::RetentionService retention(source, [&output](const std::string& line) {
    QMetaObject::invokeMethod(&output, [&output, text = QString::fromStdString(line)] { output.AddLogLine(text); },
                              Qt::QueuedConnection);
  });
  mainWindow.show();
  return application.exec();
}

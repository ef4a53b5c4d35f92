// Takes the pictures of docs/screenshots: starts the desktop program's main
// window on the configured data store (GPRS service on, tracks shown), waits
// while trackers report, then writes PNGs of the main window (also as first
// started on three screen sizes), the tracker management, the database status
// and the query result. Run by scripts/screenshot under Xvfb.
//
//   norvane-desktop-screenshot OUTPUT_FOLDER LIVE_SECONDS
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/database_dialog.h"
#include "app/gprs_tool_pane.h"
#include "app/icon_theme.h"
#include "app/main_window.h"
#include "app/map_scheme.h"
#include "app/map_view.h"
#include "app/output_pane.h"
#include "app/query_controller.h"
#include "app/query_tool_pane.h"
#include "app/template_folder.h"
#include "app/tracker_management_dialog.h"
#include "app/window_layout.h"
#include "app/user_notices.h"
#include "store/data_source.h"
#include "store/tracker_registry.h"
#include "tracking/report_journal.h"

namespace {

// Live widgets are driven in a fixed order and captured from the screen itself. The notices, pool,
// registry and log are built before the window and dialogs that work on them, and Qt's event loop
// runs during the waits so that reports, map and painting make progress. The pictures go through
// Snap, and their results are folded into one flag that becomes the exit code, so a failed save
// does not stop the later ones. A timeout is reported on stderr and leaves the exit code alone.
constexpr int kSettleMs = 1500;
constexpr int kMapStartTimeoutMs = 30000;
// From the smallest screen the window is made for to full HD.
const QSize kScreenSizes[] = {{1024, 700}, {1366, 768}, {1920, 1080}};

// Serves as both the window's and the data store's notice target. Text goes to stderr and
// questions are answered no, so an unattended run never stops at a box.
class PrintNotices : public norvane::app::UserNotices, public norvane::DataStoreNotice {
 public:
  void ShowMessage(const QString& text, const QString& caption) override {
    std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
  }
  bool AskYesNo(const QString&, const QString&) override { return false; }
  void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// The screen area of a top-level window with its frame.
bool Snap(QWidget& window, const QString& file) {
  // qWait runs the event loop, so the window is laid out and painted meanwhile; a plain sleep
  // would leave it blank.
  QTest::qWait(kSettleMs);
  const QRect frame = window.frameGeometry();
  // Window id 0 means the whole screen, so the rectangle is in screen coordinates and anything
  // lying over the window gets into the picture.
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  const bool saved = shot.save(file);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: norvane-desktop-screenshot OUTPUT_FOLDER LIVE_SECONDS\n");
    return 2;
  }
  norvane::app::RegisterPageSchemes();
  // Has to come before the QApplication, which reads this attribute while it is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  norvane::app::UseInstalledIconTheme();
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // Text that is not a number gives 0, which means no live wait instead of an error.
  const int liveSeconds = std::atoi(argv[2]);
  QDir().mkpath(folder);

  PrintNotices notices;
  norvane::Settings settings = norvane::LoadSettings();
  norvane::ConnectionPool pool(norvane::OpenDataStore(norvane::kDefaultDataSourceName, notices));
  norvane::TrackerRegistry registry(pool);
  registry.Load();
  norvane::PositionLog log(pool);
  norvane::app::MainWindow window({settings, registry, log, norvane::app::TemplateFolder(), &notices});
  window.resize(1400, 900);
  window.move(0, 0);
  window.show();
  QSignalSpy started(&window.map(), &norvane::app::MapView::mapStarted);
  // On a timeout the run goes on, and the pictures show the window without a started map.
  if (!started.wait(kMapStartTimeoutMs)) std::fprintf(stderr, "the map did not start\n");
  window.gprsTool().showTrackBox()->setChecked(true);
  window.gprsTool().tree()->setCurrentItem(nullptr);
  QTest::qWait(liveSeconds * 1000);

  bool ok = Snap(window, folder + "/main-window.png");
  for (const QSize& screen : kScreenSizes) {
    window.resize(screen);
    // The X server answers the resize later; the panes' shares follow the new size.
    if (!QTest::qWaitFor([&] { return window.size() == screen; }, kMapStartTimeoutMs))
      std::fprintf(stderr, "the window did not take the size %dx%d\n", screen.width(), screen.height());
    norvane::app::FitDocksToWindow(window);
    // Snap stands left of && so that it still runs after an earlier failure. The size 1366x768
    // gives main-1366x768.png.
    ok = Snap(window, QStringLiteral("%1/main-%2x%3.png").arg(folder).arg(screen.width()).arg(screen.height())) && ok;
  }
  window.resize(1400, 900);

  norvane::app::TrackerManagementDialog trackers(registry, [](const norvane::TrackerRecord&) {
    return std::optional<norvane::TrackerRecord>();
  }, notices, &window);
  trackers.show();
  // Centres the dialog: with the window's centre at (700, 450) and the dialog's own at (300, 200),
  // its corner goes to (400, 250).
  trackers.move(window.frameGeometry().center() - trackers.rect().center());
  ok = Snap(trackers, folder + "/tracker-management.png") && ok;
  trackers.hide();

  norvane::app::DatabaseDialog database(log, norvane::kDefaultDataSourceName,
                                        norvane::DefaultJournalOptions(settings.journalMaxMb).folder, &window);
  QSignalSpy gathered(&database, &norvane::app::DatabaseDialog::gathered);
  // gathering() is asked first because a status that is already complete sends no further signal,
  // and the wait would run its full 30 seconds.
  if (database.gathering() && !gathered.wait(kMapStartTimeoutMs)) std::fprintf(stderr, "the database status did not come\n");
  database.show();
  database.move(window.frameGeometry().center() - database.rect().center());
  ok = Snap(database, folder + "/database.png") && ok;
  database.hide();

  norvane::app::QueryToolPane& query = window.queryTool();
  query.typeBox()->setCurrentIndex(1);
  query.startEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
  // The end lies a minute ahead so that reports stamped up to now are inside: at 12:00 the range
  // is 11:00 to 12:01.
  query.endEdit()->setDateTime(QDateTime::currentDateTime().addSecs(60));
  query.trackerBox()->setCurrentIndex(0);
  window.query().Find();
  window.output().setCurrentIndex(2);
  ok = Snap(window, folder + "/query-result.png") && ok;
  window.close();
  // Lets events queued by the close run while the registry, log and pool still exist.
  QTest::qWait(kSettleMs);
  return ok ? 0 : 1;
}

// Takes the pictures of the command, geofence and SMS dialogs for
// docs/screenshots (run by scripts/screenshot under Xvfb; not a test).
// Usage: norvane-commands-screenshot OUTPUT_FOLDER
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include "app/commands/geofence_dialog.h"
#include "app/commands/gprs_command_dialog.h"
#include "app/commands/send_command_dialog.h"
#include "app/commands/setup_command_dialogs.h"
#include "app/map_scheme.h"
#include "app/template_folder.h"
#include "app/user_notices.h"
#include "tests/app/commands/command_target_sample.h"

namespace {

constexpr int kPageTimeoutMs = 30000;
constexpr int kSettleMs = 1500;

// Sends notices to stderr, since a modal message box would stop an unattended run. Questions are
// answered with no.
class PrintedNotices : public norvane::app::UserNotices {
 public:
  void ShowMessage(const QString& text, const QString& caption) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
  bool AskYesNo(const QString&, const QString&) override { return false; }
};

// Shows the widget, lets it settle and writes its picture. A failed write is reported and
// returned, so the caller can go on with the next picture.
bool Save(QWidget& widget, const QString& folder, const char* file) {
  widget.show();
  // The wait runs the event loop, without which layout and painting might not have happened before
  // the grab.
  QTest::qWait(kSettleMs);
  // The file's extension selects the image format. The folder must already exist, because save()
  // does not create it.
  const bool saved = widget.grab().save(folder + QLatin1Char('/') + QLatin1String(file));
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", file);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: norvane-commands-screenshot OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  // Qt WebEngine accepts custom URL schemes only before it is in use, and the attribute below has
  // to be set before the application object is constructed. Keep both ahead of it.
  norvane::app::RegisterPageSchemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  PrintedNotices notices;
  using namespace norvane;
  // The first tracker serves all the dialogs for a single tracker. Courier has a live link, so the
  // GPRS dialog can preselect it.
  const std::vector<commands::CommandTarget> fleet = {
      test::SampleTarget("Taxi 7", "358899001230001", kTrackerKv310, LinkState::kPeriodic, "0912000001"),
      test::SampleTarget("Ferry Blue", "358899001230002", kTrackerKv220Gprs, LinkState::kIdle, "0912000001"),
      test::SampleTarget("Courier", "358899001230003", kTrackerKv310, LinkState::kReporting, "0912000001")};
  const commands::CentreSettings centre{"+886", "0223456789", 0};
  bool ok = true;

  app::SendCommandDialog send(fleet, centre, notices, nullptr, "Taxi 7");
  send.returnModeList()->setCurrentIndex(1);
  send.intervalList()->setCurrentIndex(3);
  send.timesEdit()->setText("20");
  // `&=` still evaluates its right side after a failure, so one bad picture doesn't prevent the
  // later ones.
  ok &= Save(send.dialog(), folder, "send-command-via-skype.png");

  app::GprsCommandDialog gprs(fleet, notices, nullptr, "Courier");
  gprs.modeList()->setCurrentIndex(1);
  gprs.intervalEdit()->setText("120");
  ok &= Save(gprs.dialog(), folder, "send-command-via-gprs.png");

  auto reportMode = app::SetupCommandDialog::ForMenuEntry("Default Report Mode Setting", fleet[0], centre, notices);
  ok &= Save(reportMode->dialog(), folder, "setup-report-mode.png");
  auto gprsSetting = app::SetupCommandDialog::ForMenuEntry("GPRS Setting", fleet[0], centre, notices);
  ok &= Save(gprsSetting->dialog(), folder, "gprs-setting.png");

  Settings settings;
  settings.tileServer.clear();  // the offline map: pictures never depend on the internet
  app::GeofenceDialog fence(GeofenceMode::kSms, fleet[0], centre, settings, app::TemplateFolder(), notices);
  fence.resize(1100, 620);
  // The type goes first, because changing it clears the coordinate fields.
  fence.typeList()->setCurrentIndex(1);
  fence.firstLongitudeEdit()->setText("121.53");
  fence.firstLatitudeEdit()->setText("25.05");
  // For a circle this field holds the radius, here 3000 metres.
  fence.secondLongitudeEdit()->setText("3000");
  fence.intervalEdit()->setText("60");
  fence.countEdit()->setText("5");
  fence.show();
  // The spy must exist before the page starts loading, or an early signal would be missed.
  QSignalSpy drawn(&fence, &app::GeofenceDialog::fenceDrawn);
  // When the page can't be loaded, `&&` skips the wait of up to 30 seconds. The dialog is still
  // pictured, but the run ends as failed.
  ok &= fence.LoadPage() && drawn.wait(kPageTimeoutMs);
  ok &= Save(fence, folder, "geofence-setup.png");
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

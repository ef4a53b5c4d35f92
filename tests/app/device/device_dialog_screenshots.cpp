// Pictures of the device dialogs for docs/screenshots: each dialog (and each
// page of the setup sheets) filled with a sample tracker and saved as a PNG.
// Runs offscreen; the COM port scan runs against ports that do not exist.
//   norvane-device-dialog-screenshots OUTPUT_FOLDER
#include <QTreeWidget>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QSignalSpy>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>

#include "app/device/config_compare_dialog.h"
#include "app/device/epo_upload_dialog.h"
#include "app/device/firmware_update_dialog.h"
#include "app/device/kv220_setup_sheet.h"
#include "app/device/kv310_setup_sheet.h"
#include "app/device/scan_com_port_dialog.h"
#include "app/device/sim_pin_dialog.h"
#include "app/device/tracker_usb_setup_dialog.h"
#include "app/user_notices.h"

namespace {

// Each dialog lives in its own block, is filled with values written here instead of a tracker's
// answers, and is rendered from the widget, so no visible screen is needed. Save writes one
// picture, and SavePages calls it once for each tab of a setup sheet. The dialogs that work with a
// port share one environment, whose device path leads nowhere. Results are gathered in one flag,
// so a failed picture is reported and the rest are still made before the program returns 1.
constexpr int kScanWaitMs = 30000;

// Drops messages and answers no, since a modal box would block a run that nobody watches.
class QuietNotices : public norvane::app::UserNotices {
 public:
  void ShowMessage(const QString&, const QString&) override {}
  bool AskYesNo(const QString&, const QString&) override { return false; }
};

// The picture never reaches a tracker, so no registry is needed.
class NoDirectory : public norvane::device::TrackerDirectory {
 public:
  // Each lookup is a miss, so a dialog finds no known tracker behind the IMEI.
  std::optional<norvane::TrackerRecord> FindByImei(const std::string&) override { return std::nullopt; }
  // Refuses with a reason, so nothing is stored even if a dialog asks for it.
  norvane::RegistryOutcome Register(const norvane::TrackerRecord&) override { return {false, "no registry"}; }
};

bool Save(QWidget& widget, const QDir& folder, const QString& name) {
  widget.show();
  // Handles the pending show and layout events first; without this the grab could miss late
  // updates.
  QCoreApplication::processEvents();
  // grab() renders the widget and its children without a window frame, which also works on the
  // offscreen platform.
  const bool saved = widget.grab().save(folder.filePath(name));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(folder.filePath(name)));
  return saved;
}

bool SavePages(QDialog& sheet, QTabWidget* pages, const QDir& folder, const QString& prefix) {
  bool ok = true;
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    // Tabs count from 0 and file names from 1, so the first KV-310 tab becomes
    // device-kv310-sheet-page1.png. The whole sheet is grabbed, with its tab bar around the page.
    ok = Save(sheet, folder, QStringLiteral("%1-page%2.png").arg(prefix).arg(i + 1)) && ok;
  }
  return ok;
}

norvane::device::Kv310Configuration SampleKv310() {
  norvane::device::Kv310Configuration c;
  // The values are matched to fields by position, so a change of field order in the structure has
  // to be followed here and in the other braced lists.
  c.identity = {"353451040123456", "Courier", "912000003", "+886", "", "KV-310 V2.07 (2012/05/21)"};
  c.maxFixTime = 5;
  c.parkingActivationSeconds = 60;
  c.parkingIntervalSeconds = 120;
  c.parkingReports = 3;
  c.sleepRegularHours = 12;
  c.sleepAlarmSeconds = 300;
  c.sleepReports = 2;
  c.timeZoneOn = 1;
  c.reportMode = 9;
  c.reportInterval = 60;
  c.sensitivity = "20";
  // The third slot is left blank to show an unused number.
  c.sosNumbers = {"0911000111", "0922000222", ""};
  c.reportModeNumber = "0912000003";
  c.gprs = {"5000", "internet", "", "", "8.8.8.8", "8.8.4.4", "gps.example.com"};
  c.firstMessageRead = true;
  return c;
}

norvane::device::Kv220Configuration SampleKv220() {
  norvane::device::Kv220Configuration c;
  c.identity = {"353451040654321", "Ferry Blue", "912000002", "+886", "", "0105"};
  c.returnType = 0;
  c.maxFixTime = 4;
  c.timeZoneOn = 1;
  c.sosNumbers = {"0911000111", "", ""};
  // Ten slots, three filled, so the page shows both used and empty rows.
  c.phoneNumbers = {"0911000111", "0922000222", "0933000333", "", "", "", "", "", "", ""};
  c.gprs = {"5000", "internet", "", "", "", "", "gps.example.com"};
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform plugin is picked when the QApplication is constructed, so the variable is set
  // before it. A platform given by the caller is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  // Checked after the QApplication, which takes Qt's own options out of argc: "-platform xcb out"
  // is counted as one argument here.
  if (argc != 2) {
    std::fprintf(stderr, "usage: norvane-device-dialog-screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  // Creates the output folder itself, with missing parents, because "." is resolved against it.
  folder.mkpath(QStringLiteral("."));
  QuietNotices notices;
  norvane::Settings settings;
  settings.kvPort = 3;
  norvane::app::DeviceDialogEnvironment environment{
      settings, notices, norvane::serial::TermiosLineOpener("/nonexistent/COM{port}"),
      {std::chrono::milliseconds(1), std::chrono::milliseconds(100)}};
  bool ok = true;

  {
    norvane::app::ScanComPortDialog scan(environment, 3, norvane::serial::ScanVariant::kCmgfOnly);
    // The spy is connected before the dialog is shown, so an early end of the scan is not missed.
    // After a timeout the picture is still taken, of an unfinished scan.
    QSignalSpy finished(&scan, &norvane::app::ScanComPortDialog::scanFinished);
    scan.show();
    finished.wait(kScanWaitMs);
    ok = Save(scan, folder, QStringLiteral("device-scan-com-port.png")) && ok;
  }
  {
    // Declared before the dialog that uses it, so it is destroyed after it.
    NoDirectory directory;
    norvane::app::TrackerUsbSetupDialog setup(norvane::device::TrackerModel::kKv310, environment, directory, nullptr);
    ok = Save(setup, folder, QStringLiteral("device-kv310-setup.png")) && ok;
  }
  {
    norvane::app::SimPinDialog pin;
    ok = Save(pin, folder, QStringLiteral("device-sim-pin.png")) && ok;
  }
  {
    norvane::app::Kv310SetupSheet sheet(SampleKv310(), nullptr, notices);
    ok = SavePages(sheet, sheet.pages(), folder, QStringLiteral("device-kv310-sheet")) && ok;
  }
  {
    norvane::app::Kv220SetupSheet sheet(SampleKv220(), nullptr, notices);
    ok = SavePages(sheet, sheet.pages(), folder, QStringLiteral("device-kv220-sheet")) && ok;
  }
  {
    norvane::app::ConfigCompareDialog compare(QStringLiteral("courier-backup.ini"),
                                              {{"name", "Courier", "Courier 2"},
                                               {"report_interval", "60", "300"},
                                               {"apn", "internet", "m2m.example"}});
    // Unticks the third row, "apn", so the picture shows a difference that is left out.
    compare.rows()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    ok = Save(compare, folder, QStringLiteral("device-config-compare.png")) && ok;
  }
  {
    NoDirectory directory;
    norvane::app::FirmwareUpdateDialog firmware(
        environment, directory, nullptr,
        {.timings = {}, .pacing = {}, .backupsFolder = "/home/operator/.local/share/Norvane/Backups"});
    firmware.SetFirmwareFile(QStringLiteral("/home/operator/firmware/kv310_v208.bin"));
    // Bytes sent, total, bytes per second and seconds left, chosen to agree: 98304 of 262144 is
    // 37.5%, and the remaining 163840 at 13107 a second take about 13 seconds.
    firmware.progressView()->Show({98304, 262144, 13107, 13});  // in the middle of the file
    ok = Save(firmware, folder, QStringLiteral("device-firmware-update.png")) && ok;
  }
  {
    norvane::app::EpoUploadDialog epo(environment, nullptr, QDir::temp().filePath(QStringLiteral("Download")).toStdString());
    // Consistent in the same way: 268800 - 65536 = 203264 bytes, at 40960 a second about 5
    // seconds.
    epo.progressView()->Show({65536, 268800, 40960, 5});
    ok = Save(epo, folder, QStringLiteral("device-epo-upload.png")) && ok;
  }
  return ok ? 0 : 1;
}

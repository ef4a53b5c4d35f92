#include "app/device/firmware_update_dialog.h"

#include <chrono>
#include <future>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/device/backup_read_ui.h"
#include "app/device/port_combo.h"
#include "app/device/scan_com_port_dialog.h"
#include "app/plain_text_widgets.h"
#include "app/user_notices.h"
#include "device/transfer/firmware_file_facts.h"
#include "platform/named_thread.h"

namespace norvane::app {
namespace {

// The file dialog's filter in Qt's form ("name(patterns)").
const char* const kFirmwareQtFilter = "KV310 Firmware(*.bin)";
// How often a worker waiting for the operator's answer looks whether the dialog is closing.
constexpr int kAnswerPollMs = 50;

}  // namespace

// The backup label takes its folder from options_, since the parameter has been moved from by
// then. The callbacks given to notices_ touch widgets, which Qt allows only on the window thread.
FirmwareUpdateDialog::FirmwareUpdateDialog(const DeviceDialogEnvironment& environment,
                                           device::TrackerDirectory& directory, QWidget* parent,
                                           FirmwareDialogOptions options)
    : QDialog(parent),
      environment_(environment),
      directory_(directory),
      options_(std::move(options)),
      file_(new QLineEdit(this)),
      select_(new QPushButton(QStringLiteral("Select"), this)),
      port_(new QComboBox(this)),
      scan_(new QPushButton(QStringLiteral("Scan"), this)),
      backup_(new QCheckBox(QStringLiteral("Save the tracker's configuration first (in %1)")
                                .arg(QString::fromStdString(options_.backupsFolder.string())),
                            this)),
      update_(new QPushButton(QStringLiteral("Update"), this)),
      exit_(new QPushButton(QStringLiteral("Exit"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      progress_(new TransferProgressView(this)),
      status_(PlainLabel(this)),
      notices_(this, {[this](const transfer::TransferProgress& progress, const QString& status) {
                        progress_->Show(progress);
                        status_->setText(status.trimmed());
                      },
                      [this](const QString& status) { status_->setText(status); },
                      [this](const QString& text) { environment_.notices.ShowMessage(text, windowTitle()); }}) {
  setWindowTitle(QString::fromLatin1(transfer::kFirmwareDialogTitle));
  file_->setReadOnly(true);
  FillPortCombo(port_, kFirmwareFirstComboPort, kFirmwareLastComboPort, environment_.settings.kvPort);
  cancel_->setEnabled(false);
  backup_->setChecked(true);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Firmware file :"), this), 0, 0);
  grid->addWidget(file_, 0, 1);
  grid->addWidget(select_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("COM port :"), this), 1, 0);
  grid->addWidget(port_, 1, 1);
  grid->addWidget(scan_, 1, 2);
  grid->addWidget(backup_, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(update_);
  buttons->addWidget(cancel_);
  buttons->addWidget(exit_);
  status_->setWordWrap(true);  // what to do after a failure runs to two lines
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  connect(select_, &QPushButton::clicked, this, &FirmwareUpdateDialog::SelectFile);
  connect(scan_, &QPushButton::clicked, this, &FirmwareUpdateDialog::Scan);
  connect(update_, &QPushButton::clicked, this, &FirmwareUpdateDialog::StartUpdate);
  connect(exit_, &QPushButton::clicked, this, &FirmwareUpdateDialog::reject);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancelRequest_.Request();
    cancel_->setEnabled(false);  // once is enough; the transfer stops at its next safe point
    status_->setText(QStringLiteral("Cancelling..."));
  });
  resize(460, 200);
}

FirmwareUpdateDialog::~FirmwareUpdateDialog() {
  // Frees a worker waiting in AskSendToSilentTracker. Without it the join would block the window
  // thread while the worker waits for an answer only that thread can give, so it must be set
  // before joining.
  closing_ = true;
  cancelRequest_.Request();
  if (worker_.joinable()) worker_.join();
}

// Belongs on the worker thread, as it blocks until the window thread has put the question and
// stored the answer. False means do not send, and is also the result when the dialog closes first.
bool FirmwareUpdateDialog::AskSendToSilentTracker(unsigned port) {
  // Shared, because the posted call may still sit in the event queue after this method has
  // returned.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  // Dropped unasked if the dialog goes first; the wait below then ends with closing_.
  QMetaObject::invokeMethod(
      this,
      [this, port, answer] {
        answer->set_value(environment_.notices.AskYesNo(
            QStringLiteral("No KV-310 answered on COM%1. If its loader is waiting after a failed update, "
                           "send the firmware anyway?")
                .arg(port),
            windowTitle()));
      },
      Qt::QueuedConnection);
  // Wakes every 50 ms to look at closing_, so a closing dialog is noticed within about that time.
  while (answered.wait_for(std::chrono::milliseconds(kAnswerPollMs)) != std::future_status::ready) {
    if (closing_) return false;
  }
  return answered.get();
}

void FirmwareUpdateDialog::SetFirmwareFile(const QString& path) { file_->setText(path); }

void FirmwareUpdateDialog::SelectFile() {
  const QString path =
      QFileDialog::getOpenFileName(this, windowTitle(), file_->text(), QString::fromLatin1(kFirmwareQtFilter));
  if (!path.isEmpty()) SetFirmwareFile(path);
}

void FirmwareUpdateDialog::Scan() {
  if (const auto port = RunScanComPortDialog(environment_, PortOfCombo(port_), serial::ScanVariant::kTwoProbes, this)) {
    port_->setEditText(QString::number(*port));
  }
}

void FirmwareUpdateDialog::StartUpdate() {
  if (running_) return;
  const std::filesystem::path file = file_->text().toStdString();
  const unsigned port = PortOfCombo(port_);
  // The operator checks what is about to go to the tracker. A file that
  // cannot be read goes on to fail once the loader answered, as it always has.
  std::string unreadable;
  if (const auto facts = file.empty() ? std::nullopt : transfer::ReadFirmwareFileFacts(file, unreadable)) {
    const std::string question = transfer::FirmwareConfirmationText(*facts, "COM" + std::to_string(port));
    if (!environment_.notices.AskYesNo(QString::fromStdString(question), windowTitle())) return;
  }
  SetControlsEnabled(false);
  progress_->Clear();
  running_ = true;
  if (backup_->isChecked() && !SaveConfigurationFirst(port)) {
    running_ = false;
    SetControlsEnabled(true);
    return;
  }
  cancelRequest_.Reset();
  cancel_->setEnabled(true);
  if (worker_.joinable()) worker_.join();
  worker_ = NamedThread("nv-firmware", [this, file, port, opener = environment_.opener, timings = options_.timings] {
    transfer::FirmwareUpdate update(opener, notices_, timings);
    update.SetCancel(&cancelRequest_);
    update.SetSendToSilentTracker([this, port] { return AskSendToSilentTracker(port); });
    const bool ok = update.Run(file, port);
    QMetaObject::invokeMethod(this, [this, ok] { Finish(ok); }, Qt::QueuedConnection);
  });
}

// True means the update may go on, whether or not a backup was written.
bool FirmwareUpdateDialog::SaveConfigurationFirst(unsigned port) {
  status_->setText(QStringLiteral("Reading the tracker's configuration..."));
  std::optional<device::Kv310ConfigRead> read;
  {
    // The enclosing block ends ui, and its wait cursor with it, before a question can be shown
    // below.
    BackupReadUi ui(this, environment_.notices, windowTitle());
    read = device::ReadKv310ConfigText(environment_.opener, port, ui, directory_, options_.pacing);
  }
  if (!read) return GoOnWithoutBackup(QStringLiteral("The tracker's configuration could not be read."));
  const device::ConfigBackupOutcome saved = device::SaveKv310ConfigBackup(*read, options_.backupsFolder);
  if (!saved.ok()) return GoOnWithoutBackup(QString::fromStdString(saved.error) + QStringLiteral("."));
  status_->setText(QStringLiteral("Configuration saved to %1").arg(QString::fromStdString(saved.path.string())));
  return true;
}

bool FirmwareUpdateDialog::GoOnWithoutBackup(const QString& why) {
  if (environment_.notices.AskYesNo(why + QStringLiteral(" Update the firmware without saving it first?"),
                                    windowTitle())) {
    return true;
  }
  status_->setText(QString::fromLatin1(transfer::kNothingSentToTrackerAdvice));
  return false;
}

// The join is short, as posting this call is the worker's last step. Success closes the dialog, so
// the controls stay locked; failure unlocks them for another try.
void FirmwareUpdateDialog::Finish(bool ok) {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  cancel_->setEnabled(false);
  if (ok) {
    QDialog::accept();
  } else {
    SetControlsEnabled(true);
  }
  emit updateFinished(ok);
}

// The Exit button, Escape and the window's close button all come here, and are ignored during a
// backup or transfer.
void FirmwareUpdateDialog::reject() {
  if (running_) return;
  QDialog::reject();
}

// cancel_ is left out because it works the other way round: it is enabled only while the transfer
// runs.
void FirmwareUpdateDialog::SetControlsEnabled(bool enabled) {
  select_->setEnabled(enabled);
  scan_->setEnabled(enabled);
  port_->setEnabled(enabled);
  backup_->setEnabled(enabled);
  exit_->setEnabled(enabled);
  update_->setEnabled(enabled);
}

}  // namespace norvane::app

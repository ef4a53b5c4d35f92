#include "app/device/epo_upload_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/device/port_combo.h"
#include "app/device/scan_com_port_dialog.h"
#include "app/plain_text_widgets.h"
#include "app/user_notices.h"
#include "platform/named_thread.h"

namespace norvane::app {
namespace {

// The file dialog's filter in Qt's form ("name(patterns)").
const char* const kEpoQtFilter = "EPO File(*.epo *.EPO)";

QString Latin1(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// Members are built in the order the header declares them: status_ and progress_ come before
// notices_, whose callbacks use them, and notices_ before model_, which takes it. environment_ is
// a copy, but its settings and notices are references that must outlive the dialog.
EpoUploadDialog::EpoUploadDialog(const DeviceDialogEnvironment& environment, QWidget* parent,
                                 std::filesystem::path downloadFolder)
    : QDialog(parent),
      environment_(environment),
      port_(new QComboBox(this)),
      scan_(new QPushButton(QStringLiteral("Scan"), this)),
      fromServer_(new QRadioButton(Latin1(transfer::kEpoFromServerText), this)),
      fromFile_(new QRadioButton(Latin1(transfer::kEpoFromFileText), this)),
      path_(new QLineEdit(this)),
      browse_(new QPushButton(QStringLiteral("Browse"), this)),
      start_(new QPushButton(Latin1(transfer::kEpoStartText), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      status_(PlainLabel(this, Latin1(transfer::kEpoInitialStatus))),
      progress_(new TransferProgressView(this)),
      notices_(this, {[this](const transfer::TransferProgress& progress, const QString& status) {
                        progress_->Show(progress);
                        status_->setText(status.trimmed());
                      },
                      [this](const QString& status) { status_->setText(status); },
                      [this](const QString& text) { environment_.notices.ShowMessage(text, windowTitle()); }}),
      model_(environment.settings, notices_, std::move(downloadFolder)) {
  setWindowTitle(Latin1(transfer::kEpoDialogTitle));
  FillPortCombo(port_, transfer::kEpoFirstComPort, transfer::kEpoLastComPort,
                static_cast<unsigned>(model_.comPort()));
  auto* sources = new QButtonGroup(this);
  sources->addButton(fromServer_, static_cast<int>(transfer::EpoSource::kServer));
  sources->addButton(fromFile_, static_cast<int>(transfer::EpoSource::kFile));
  fromServer_->setChecked(true);
  model_.SetCancel(&cancelRequest_);
  cancel_->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Latin1(transfer::kEpoStep1Text), this), 0, 0);
  grid->addWidget(new QLabel(Latin1(transfer::kEpoDipSwitchText), this), 0, 1, 1, 3);
  grid->addWidget(new QLabel(Latin1(transfer::kEpoStep2Text), this), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("COM port :"), this), 1, 1);
  grid->addWidget(port_, 1, 2);
  grid->addWidget(scan_, 1, 3);
  grid->addWidget(new QLabel(Latin1(transfer::kEpoStep3Text), this), 2, 0);
  grid->addWidget(fromServer_, 2, 1, 1, 3);
  grid->addWidget(fromFile_, 3, 1);
  grid->addWidget(path_, 3, 2);
  grid->addWidget(browse_, 3, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  // Switching sources toggles two buttons, one off and one on; reacting only to the one going on
  // runs ShowSource once per switch.
  connect(sources, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) ShowSource();
  });
  connect(browse_, &QPushButton::clicked, this, &EpoUploadDialog::Browse);
  connect(scan_, &QPushButton::clicked, this, &EpoUploadDialog::Scan);
  connect(start_, &QPushButton::clicked, this, &EpoUploadDialog::StartUpload);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancelRequest_.Request();
    cancel_->setEnabled(false);
  });
  // The server button was checked before the signal was connected, so the first state has to be
  // set by hand.
  ShowSource();
  resize(520, 240);
}

EpoUploadDialog::~EpoUploadDialog() {
  // Requested first, so that the join need not wait out a whole download. The join itself is
  // required: the worker uses members, and destroying a joinable std::thread ends the program.
  cancelRequest_.Request();
  if (worker_.joinable()) worker_.join();
}

// Writes to model_, so it must not run while the worker has it; during an upload the radio buttons
// that lead here are disabled.
void EpoUploadDialog::ShowSource() {
  model_.setSource(fromFile_->isChecked() ? transfer::EpoSource::kFile : transfer::EpoSource::kServer);
  path_->setEnabled(model_.pathEnabled() && !running_);
  browse_->setEnabled(model_.pathEnabled() && !running_);
}

void EpoUploadDialog::Browse() {
  const QString path = QFileDialog::getOpenFileName(this, windowTitle(), path_->text(), Latin1(kEpoQtFilter));
  if (!path.isEmpty()) path_->setText(path);
}

void EpoUploadDialog::Scan() {
  if (const auto port = RunScanComPortDialog(environment_, PortOfCombo(port_), serial::ScanVariant::kTwoProbes, this)) {
    port_->setEditText(QString::number(*port));
  }
}

void EpoUploadDialog::StartUpload() {
  if (running_) return;
  model_.setComPort(static_cast<int>(PortOfCombo(port_)));
  model_.setFilePath(path_->text().trimmed().toStdString());
  running_ = true;
  SetControlsEnabled(false);
  progress_->Clear();
  cancelRequest_.Reset();
  cancel_->setEnabled(true);
  if (worker_.joinable()) worker_.join();
  // The model is left alone on this thread until Finish: the worker owns it meanwhile.
  worker_ = NamedThread("nv-epo-upload", [this] {
    const uint32_t units = model_.StartUpload();
    QMetaObject::invokeMethod(this, [this, units] { Finish(units); }, Qt::QueuedConnection);
  });
}

void EpoUploadDialog::Finish(uint32_t units) {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  cancel_->setEnabled(false);
  lastUnits_ = units;
  SetControlsEnabled(true);
  // Emitted last, so a receiver already finds running() false, lastUnits() set and the controls
  // unlocked.
  emit uploadFinished(units);
}

// Escape and the window's close button also end here, so neither can close the dialog during an
// upload.
void EpoUploadDialog::reject() {
  if (running_) return;
  QDialog::reject();
}

void EpoUploadDialog::SetControlsEnabled(bool enabled) {
  port_->setEnabled(enabled);
  scan_->setEnabled(enabled);
  fromServer_->setEnabled(enabled);
  fromFile_->setEnabled(enabled);
  start_->setEnabled(enabled);
  ShowSource();
}

}  // namespace norvane::app

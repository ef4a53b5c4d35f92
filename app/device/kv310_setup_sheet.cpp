/*
 * Builds the three-tab KV-310 editor and converts between its widgets and the configuration
 * record. Load writes a record into the widgets, and Result reads them back over a copy of the
 * record first passed in; the OK check and the config text actions that render or apply go through
 * Result. Several values are shown in another form than they are stored, so a conversion changed
 * in Load must be changed in Result too. The pages must be built before either runs.
 */
#include "app/device/kv310_setup_sheet.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/user_notices.h"
#include "device/config_text.h"
#include "device/sheet_checks.h"

namespace norvane::app {
namespace {

// The two overloads go opposite ways: this one fills a widget from the record, the one below reads
// an edit back without its leading and trailing spaces.
QString Text(const std::string& value) { return QString::fromStdString(value); }
std::string Text(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

}  // namespace

// Members are initialised in declaration order, so basicPage_ and gprsPage_ exist before the field
// groups built on them. The file callbacks capture this and use widgets that are still null here,
// so they must not run before the constructor body has built the pages.
Kv310SetupSheet::Kv310SetupSheet(const device::Kv310Configuration& config, CountryList countries,
                                 UserNotices& notices, QWidget* parent)
    : QDialog(parent),
      initial_(config),
      notices_(notices),
      pages_(new QTabWidget(this)),
      basicPage_(new QWidget),
      identity_(basicPage_, new QFormLayout(basicPage_), std::move(countries), QStringLiteral("Firmware Version :")),
      gprsPage_(new QWidget),
      gprs_(gprsPage_, QStringLiteral("GPRS apn :")),
      files_(this, notices,
             {.render = [this] { return device::Kv310ConfigText(Result()); },
              .apply = [this](const std::string& text) -> std::optional<std::string> {
                // A copy of the shown values takes the text, so a problem leaves the widgets
                // untouched, and unsaved edits are the starting point for a text that is accepted.
                device::Kv310Configuration shown = Result();
                if (std::optional<std::string> problem = device::ApplyKv310ConfigText(text, shown)) return problem;
                Load(shown);
                return std::nullopt;
              },
              .diff = [this](const std::string& text, std::string& problem) {
                // Edits in the sheet do not enter this comparison.
                return device::DiffKv310ConfigText(text, initial_, problem);  // as read from the tracker
              }}) {
  setWindowTitle(QStringLiteral("KV-310 Setup"));
  BuildBasicPage();
  pages_->addTab(basicPage_, QStringLiteral("Basic setup"));
  pages_->addTab(ParkingSleepingPage(), QStringLiteral("Parking and sleeping mode setup"));
  pages_->addTab(gprsPage_, QStringLiteral("GPRS setup"));
  Load(config);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &Kv310SetupSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &Kv310SetupSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(files_.ButtonRow(buttons));
}

void Kv310SetupSheet::BuildBasicPage() {
  QWidget* page = basicPage_;
  // This is the form the constructor gave to identity_, so the rows below join the same layout.
  // The cast gives null if the page's layout is ever of another type.
  auto* form = qobject_cast<QFormLayout*>(page->layout());
  smsDefaultOn_ = new QCheckBox(QStringLiteral("SMS default return phone number :"), page);
  smsDefaultNumber_ = new QLineEdit(page);
  form->addRow(smsDefaultOn_, smsDefaultNumber_);
  maxFixTime_ = MakeChoice(page, FixTimeItems());
  form->addRow(QStringLiteral("Maximum GPS fixing time :"), maxFixTime_);
  timeZone_ = MakeChoice(page, {QStringLiteral("OFF"), QStringLiteral("ON")});
  form->addRow(QStringLiteral("Set time zone :"), timeZone_);
  // Item positions 0 to 4 stand for modes 0, 1, 2, 8 and 9, so an index is not a mode; Load and
  // Result convert through two device functions, which must agree with this order.
  reportMode_ = MakeChoice(page, {QStringLiteral("SMS Immediate Report: mode 0"), QStringLiteral("SMS Period Report: mode 1"),
                                  QStringLiteral("Stop Report: mode 2"), QStringLiteral("GPRS Immediate Report: mode 8"),
                                  QStringLiteral("GPRS Period Report: mode 9")});
  form->addRow(QStringLiteral("Default report mode :"), reportMode_);
  reportModeNumber_ = new QLineEdit(page);
  form->addRow(QStringLiteral("Return phone number :"), reportModeNumber_);
  reportInterval_ = MakeNumberEdit(page);
  form->addRow(QStringLiteral("Report interval :"), reportInterval_);
  reportFormat_ = MakeChoice(page, {QStringLiteral("0 -TEXT Format"), QStringLiteral("1 -NMEA Format")});
  form->addRow(QStringLiteral("Report format :"), reportFormat_);
  reportCount_ = MakeNumberEdit(page);
  auto* count = new QHBoxLayout;
  count->addWidget(reportCount_);
  count->addWidget(new QLabel(QStringLiteral("(0:Continue report)"), page));
  form->addRow(QStringLiteral("Number of reports :"), count);
  for (size_t i = 0; i < sos_.size(); ++i) {
    sos_[i] = new QLineEdit(page);
    form->addRow(QStringLiteral("SOS Number%1 :").arg(i + 1), sos_[i]);
  }
}

QWidget* Kv310SetupSheet::ParkingSleepingPage() {
  auto* page = new QWidget;
  auto* parking = new QGroupBox(QStringLiteral("Parking mode"), page);
  auto* parkingForm = new QFormLayout(parking);
  activation_ = MakeNumberEdit(parking);
  interval_ = MakeNumberEdit(parking);
  parkingReports_ = MakeNumberEdit(parking);
  parkingNumber_ = new QLineEdit(parking);
  parkingForm->addRow(QStringLiteral("Activation time :"), activation_);
  parkingForm->addRow(QStringLiteral("Interval time :"), interval_);
  parkingForm->addRow(QStringLiteral("Report numbers :"), parkingReports_);
  parkingForm->addRow(QStringLiteral("Parking mode return phone number :"), parkingNumber_);

  auto* sleeping = new QGroupBox(QStringLiteral("Sleeping mode"), page);
  auto* sleepingForm = new QFormLayout(sleeping);
  regularInterval_ = MakeNumberEdit(sleeping);
  alarmInterval_ = MakeNumberEdit(sleeping);
  sleepReports_ = MakeNumberEdit(sleeping);
  sleepingNumber_ = new QLineEdit(sleeping);
  sleepingForm->addRow(QStringLiteral("Regular report interval :"), regularInterval_);
  sleepingForm->addRow(QStringLiteral("Alarm report interval :"), alarmInterval_);
  sleepingForm->addRow(QStringLiteral("Report numbers :"), sleepReports_);
  sleepingForm->addRow(QStringLiteral("Sleeping mode return phone number :"), sleepingNumber_);

  sensitivity_ = MakeNumberEdit(page);
  auto* sensitivity = new QFormLayout;
  sensitivity->addRow(QStringLiteral("Sensitivity :"), sensitivity_);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(parking);
  layout->addWidget(sleeping);
  layout->addLayout(sensitivity);
  // Takes up the spare height so the groups stay at the top.
  layout->addStretch();
  return page;
}

void Kv310SetupSheet::Load(const device::Kv310Configuration& c) {
  identity_.Load(c.identity);
  gprs_.Load(c.gprs);
  smsDefaultOn_->setChecked(c.smsDefaultReturnOn != 0);
  smsDefaultNumber_->setText(Text(c.smsDefaultNumber));
  // Result reads the replacement values back as 3 (item 2 plus 1) and 1, so accepting the sheet
  // untouched turns an unread 0 into real settings. The stored timeZoneOn is ignored in this case.
  if (c.maxFixTime == 0) {
    // Nothing was read: a middle fixing time, and the PC's time zone.
    maxFixTime_->setCurrentIndex(kKv310UnreadFixTimeItem);
    timeZone_->setCurrentIndex(1);
  } else {
    // Stored times start at 1: a stored 4 selects item 3.
    SelectIndex(maxFixTime_, c.maxFixTime - 1);
    timeZone_->setCurrentIndex(c.timeZoneOn != 0 ? 1 : 0);
  }
  // Report mode 8, for example, belongs on item 3, so the stored number cannot serve as the index.
  SelectIndex(reportMode_, device::Kv310ItemOfReportMode(c.reportMode));
  reportModeNumber_->setText(Text(c.reportModeNumber));
  // A stored interval of 3 shows as 5, and Result then returns 5 even when the field was not
  // touched.
  reportInterval_->setText(QString::number(std::max(c.reportInterval, kKv310MinShownReportInterval)));
  SelectIndex(reportFormat_, c.reportFormat);
  reportCount_->setText(QString::number(c.reportCount));
  for (size_t i = 0; i < sos_.size(); ++i) sos_[i]->setText(Text(c.sosNumbers[i]));
  activation_->setText(QString::number(c.parkingActivationSeconds));
  interval_->setText(QString::number(c.parkingIntervalSeconds));
  parkingReports_->setText(QString::number(c.parkingReports));
  parkingNumber_->setText(Text(c.parkingNumber));
  regularInterval_->setText(QString::number(c.sleepRegularHours));
  alarmInterval_->setText(QString::number(c.sleepAlarmSeconds));
  sleepReports_->setText(QString::number(c.sleepReports));
  sleepingNumber_->setText(Text(c.sleepingNumber));
  sensitivity_->setText(Text(c.sensitivity));
}

device::Kv310Configuration Kv310SetupSheet::Result() const {
  // Fields the sheet has no widget for keep the values that were read.
  device::Kv310Configuration c = initial_;
  identity_.Store(c.identity);
  gprs_.Store(c.gprs);
  // Only 1 or 0 comes back, whatever nonzero value had ticked the box.
  c.smsDefaultReturnOn = smsDefaultOn_->isChecked() ? 1 : 0;
  c.smsDefaultNumber = Text(smsDefaultNumber_);
  // Undoes the shift in Load: item 0 becomes 1. With nothing selected the index is -1 and this
  // gives 0, the value Load treats as unread.
  c.maxFixTime = maxFixTime_->currentIndex() + 1;
  c.timeZoneOn = timeZone_->currentIndex();
  c.reportMode = device::Kv310ReportModeOfItem(reportMode_->currentIndex());
  c.reportModeNumber = Text(reportModeNumber_);
  c.reportInterval = NumberOf(reportInterval_);
  c.reportFormat = reportFormat_->currentIndex();
  c.reportCount = NumberOf(reportCount_);
  for (size_t i = 0; i < sos_.size(); ++i) c.sosNumbers[i] = Text(sos_[i]);
  c.parkingActivationSeconds = NumberOf(activation_);
  c.parkingIntervalSeconds = NumberOf(interval_);
  c.parkingReports = NumberOf(parkingReports_);
  c.parkingNumber = Text(parkingNumber_);
  c.sleepRegularHours = NumberOf(regularInterval_);
  c.sleepAlarmSeconds = NumberOf(alarmInterval_);
  c.sleepReports = NumberOf(sleepReports_);
  c.sleepingNumber = Text(sleepingNumber_);
  c.sensitivity = Text(sensitivity_);
  return c;
}

void Kv310SetupSheet::accept() {
  // The check sees the trimmed, converted values, the same ones a later Result() call returns. On
  // a failure QDialog::accept is not reached, so the operator can correct the field and press OK
  // again.
  if (const auto failed = device::CheckKv310Sheet(Result())) {
    notices_.ShowMessage(QString::fromStdString(*failed), windowTitle());
    return;
  }
  QDialog::accept();
}

}  // namespace norvane::app

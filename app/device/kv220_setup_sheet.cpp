/*
 * Builds the five-tab KV-220 editor and moves a configuration between the record and the widgets.
 * The constructor creates the pages, then Load copies the record into them; Result goes the other
 * way, starting from the configuration first passed in, and feeds both the OK check and the config
 * file actions. The combo and edit pointers stay null until their page function has run, so the
 * pages must be built before Load or Result is called.
 */
#include "app/device/kv220_setup_sheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/user_notices.h"
#include "device/config_text.h"
#include "device/sheet_checks.h"

namespace norvane::app {
namespace {

// The item's position is the stored value, 0 for Off and 1 for On, so the order must not change.
const QStringList kOffOn = {QStringLiteral("Off"), QStringLiteral("On")};

// Labels count from one: index 0 with "SOS Number%1 :" gives "SOS Number1 :".
QString Numbered(const char* label, size_t i) { return QString::fromLatin1(label).arg(i + 1); }

}  // namespace

Kv220SetupSheet::Kv220SetupSheet(const device::Kv220Configuration& config, CountryList countries,
                                 UserNotices& notices, QWidget* parent)
    : QDialog(parent),
      initial_(config),
      notices_(notices),
      pages_(new QTabWidget(this)),
      basicPage_(new QWidget),
      identity_(basicPage_, new QFormLayout(basicPage_), std::move(countries), QStringLiteral("Firmware Version :")),
      gprsPage_(new QWidget),
      gprs_(gprsPage_, QStringLiteral("GPRS APN :")),
      files_(this, notices,
             {.render = [this] { return device::Kv220ConfigText(Result()); },
              .apply = [this](const std::string& text) -> std::optional<std::string> {
                // Works on a copy that starts from the values now shown, edits included; a text
                // that is refused returns before Load, so the widgets keep what they had.
                device::Kv220Configuration shown = Result();
                if (std::optional<std::string> problem = device::ApplyKv220ConfigText(text, shown)) return problem;
                Load(shown);
                return std::nullopt;
              },
              .diff = [this](const std::string& text, std::string& problem) {
                // Compares with initial_ rather than Result(), so edits made in the sheet do not
                // count here.
                return device::DiffKv220ConfigText(text, initial_, problem);  // as read from the tracker
              }}) {
  setWindowTitle(QStringLiteral("KV-220 Setup"));
  pages_->addTab(basicPage_, QStringLiteral("Basic Setup"));
  pages_->addTab(PhoneModePage(), QStringLiteral("Phone Mode"));
  // Must come before PhoneListPage, which connects the quick dial edits made here.
  pages_->addTab(ReturnNumberPage(), QStringLiteral("Return Phone Number"));
  pages_->addTab(PhoneListPage(), QStringLiteral("Phone List"));
  pages_->addTab(gprsPage_, QStringLiteral("GPRS Parameter"));

  Load(config);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &Kv220SetupSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &Kv220SetupSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(files_.ButtonRow(buttons));
}

void Kv220SetupSheet::Load(const device::Kv220Configuration& config) {
  identity_.Load(config.identity);
  gprs_.Load(config.gprs);
  SelectIndex(returnType_, config.returnType);
  SelectIndex(answerMode_, config.answerMode);
  // The record counts fixing times from 1 and the combo from 0: a stored 1 selects item 0, and
  // Result adds the 1 back.
  SelectIndex(maxFixTime_, config.maxFixTime - 1);
  SelectIndex(checkPhoneList_, config.checkPhoneList);
  SelectIndex(smsProtocol_, config.smsProtocol);
  // Any nonzero value shows as On, and Result then returns it as 1.
  SelectIndex(timeZone_, config.timeZoneOn != 0 ? 1 : 0);
  for (size_t i = 0; i < sos_.size(); ++i) sos_[i]->setText(QString::fromStdString(config.sosNumbers[i]));
  for (size_t i = 0; i < phones_.size(); ++i) phones_[i]->setText(QString::fromStdString(config.phoneNumbers[i]));
  // setText does not emit textEdited, so the links made in PhoneListPage stay quiet here and the
  // quick dials need this explicit copy, after the phone edits are filled.
  for (size_t i = 0; i < quickDial_.size(); ++i) quickDial_[i]->setText(phones_[i]->text());
}

QWidget* Kv220SetupSheet::PhoneModePage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  returnType_ = MakeChoice(page, {QStringLiteral("GPRS"), QStringLiteral("SMS")});
  answerMode_ = MakeChoice(page, kOffOn);
  maxFixTime_ = MakeChoice(page, FixTimeItems());
  checkPhoneList_ = MakeChoice(page, kOffOn);
  smsProtocol_ = MakeChoice(page, {QStringLiteral("Type One"), QStringLiteral("Type Two")});
  timeZone_ = MakeChoice(page, kOffOn);
  form->addRow(QStringLiteral("Return Type :"), returnType_);
  form->addRow(QStringLiteral("Answer Mode :"), answerMode_);
  form->addRow(QStringLiteral("Maximum GPS Fixing Time :"), maxFixTime_);
  form->addRow(QStringLiteral("Check Phone List :"), checkPhoneList_);
  form->addRow(QStringLiteral("SMS Protocol :"), smsProtocol_);
  form->addRow(QStringLiteral("Time Zone :"), timeZone_);
  return page;
}

QWidget* Kv220SetupSheet::ReturnNumberPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  for (size_t i = 0; i < sos_.size(); ++i) {
    sos_[i] = new QLineEdit(page);
    form->addRow(Numbered("SOS Number%1 :", i), sos_[i]);
  }
  for (size_t i = 0; i < quickDial_.size(); ++i) {
    quickDial_[i] = new QLineEdit(page);
    form->addRow(Numbered("Quick Dial%1 :", i), quickDial_[i]);
  }
  return page;
}

QWidget* Kv220SetupSheet::PhoneListPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  for (size_t i = 0; i < phones_.size(); ++i) {
    phones_[i] = new QLineEdit(page);
    form->addRow(Numbered("Phone Number%1 :", i), phones_[i]);
  }
  // Quick dials 1 to 3 are phone numbers 1 to 3 under another name.
  for (size_t i = 0; i < quickDial_.size(); ++i) {
    QLineEdit* dial = quickDial_[i];
    QLineEdit* phone = phones_[i];
    // textEdited fires for typing but not for setText, so each edit can update the other without
    // the two signals chasing each other.
    connect(dial, &QLineEdit::textEdited, phone, &QLineEdit::setText);
    connect(phone, &QLineEdit::textEdited, dial, &QLineEdit::setText);
  }
  return page;
}

device::Kv220Configuration Kv220SetupSheet::Result() const {
  // Starts from the record as read, so a field with no widget on the sheet passes through
  // unchanged.
  device::Kv220Configuration config = initial_;
  identity_.Store(config.identity);
  gprs_.Store(config.gprs);
  config.returnType = returnType_->currentIndex();
  config.answerMode = answerMode_->currentIndex();
  config.maxFixTime = maxFixTime_->currentIndex() + 1;
  config.checkPhoneList = checkPhoneList_->currentIndex();
  config.smsProtocol = smsProtocol_->currentIndex();
  config.timeZoneOn = timeZone_->currentIndex();
  for (size_t i = 0; i < sos_.size(); ++i) config.sosNumbers[i] = sos_[i]->text().trimmed().toStdString();
  // Quick dials are not read: phone numbers 1 to 3 already hold the same text.
  for (size_t i = 0; i < phones_.size(); ++i) config.phoneNumbers[i] = phones_[i]->text().trimmed().toStdString();
  return config;
}

void Kv220SetupSheet::accept() {
  // The check returns a message only on failure; returning before QDialog::accept leaves the sheet
  // open with the edits intact.
  if (const auto failed = device::CheckKv220Sheet(Result())) {
    notices_.ShowMessage(QString::fromStdString(*failed), windowTitle());
    return;
  }
  QDialog::accept();
}

}  // namespace norvane::app

/*
 * Edits a copy of the program's settings. The constructor copies them into result_ and fills the
 * controls from them; accept() checks the phone prefix and only then writes the controls back into
 * result_. The caller's own settings are not touched here: it takes the edited ones from values()
 * after OK, and Cancel leaves the copy as it was.
 */
#include "app/basic_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/country_dialog.h"
#include "app/user_notices.h"

namespace norvane::app {
namespace {

// Both ends are listed, so the combo box holds 26 zones, and the empty item added after them makes
// 27.
constexpr int kMinTimeZoneHours = -12;
constexpr int kMaxTimeZoneHours = 13;

}  // namespace

// The sign is always written out; accept() reads the text back with toInt(), which takes a leading
// plus or minus, so each listed zone survives the round trip.
QString TimeZoneText(int hours) {
  return hours >= 0 ? QStringLiteral("+%1").arg(hours) : QStringLiteral("-%1").arg(-hours);
}

BasicSetupDialog::BasicSetupDialog(const Settings& settings, CountryList countries, UserNotices& notices,
                                   QWidget* parent)
    : QDialog(parent),
      result_(settings),
      countries_(std::move(countries)),
      notices_(notices),
      port_(new QSpinBox(this)),
      autoGprs_(new QCheckBox(QStringLiteral("Auto start GPRS Service"), this)),
      consoleMode_(
          new QCheckBox(QStringLiteral("Follow a Norvane server (console: no GPRS service on this desktop)"), this)),
      timeZone_(new QComboBox(this)),
      prefix_(new QPushButton(QString::fromStdString(settings.telPrefix), this)),
      number_(new QLineEdit(QString::fromStdString(settings.telNumber), this)),
      autoSkype_(new QCheckBox(QStringLiteral("Auto Start Skype"), this)),
      reportFormat_(new QComboBox(this)),
      mapSource_(new QComboBox(this)) {
  setWindowTitle(QStringLiteral("Basic Setup"));
  // The range must be set before the value, since a new QSpinBox stops at 99 and would cut the
  // port down to that. A stored port outside the range is clamped: 80 is shown as 1000 and becomes
  // 1000 on OK.
  port_->setRange(kMinGprsPort, kMaxGprsPort);
  port_->setValue(settings.port);
  autoGprs_->setChecked(settings.autoGprs);
  consoleMode_->setChecked(settings.consoleMode);
  for (int hours = kMinTimeZoneHours; hours <= kMaxTimeZoneHours; ++hours) timeZone_->addItem(TimeZoneText(hours));
  timeZone_->addItem(QString());
  timeZone_->setCurrentText(TimeZoneText(settings.timeZone));
  autoSkype_->setChecked(settings.autoSkype);
  reportFormat_->addItems({QStringLiteral("0 - TEXT format"), QStringLiteral("1 - NMEA format")});
  // Any stored value other than 0 selects the second entry, and OK stores the index, so a 5 would
  // come back as 1.
  reportFormat_->setCurrentIndex(settings.reportFormat == 0 ? 0 : 1);
  mapSource_->addItems({QStringLiteral("Google Map"), QStringLiteral("Google China Map")});
  mapSource_->setCurrentIndex(settings.mapSource == 0 ? 0 : 1);
  connect(prefix_, &QPushButton::clicked, this, &BasicSetupDialog::ChooseCountry);

  auto* phone = new QHBoxLayout;
  phone->addWidget(prefix_);
  phone->addWidget(number_, 1);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("TCP Port :"), port_);
  form->addRow(autoGprs_);
  form->addRow(consoleMode_);
  form->addRow(QStringLiteral("Time Zone :"), timeZone_);
  form->addRow(QStringLiteral("SMS return phone number :"), phone);
  form->addRow(autoSkype_);
  form->addRow(QStringLiteral("SMS report format :"), reportFormat_);
  form->addRow(QStringLiteral("Map Source : "), mapSource_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &BasicSetupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &BasicSetupDialog::reject);
  form->addRow(buttons);
}

void BasicSetupDialog::ChooseCountry() {
  // The countries are asked for on each click, not when the dialog opens; without a callback the
  // list is empty. Cancelling the country dialog keeps the current prefix.
  CountryDialog dialog(countries_ ? countries_() : std::vector<Country>{}, this);
  if (dialog.exec() == QDialog::Accepted) prefix_->setText(dialog.chosenCode());
}

void BasicSetupDialog::accept() {
  const QString prefix = prefix_->text();
  // Checked before anything is written, so a refused OK leaves result_ unchanged.
  if (prefix.isEmpty() || !prefix.startsWith(QLatin1Char('+'))) {
    notices_.ShowMessage(QString::fromLatin1(kMustSelectCountryText), windowTitle());
    return;
  }
  const auto mapSource = static_cast<uint16_t>(mapSource_->currentIndex());
  // Compared with the value held so far, so the restart notice appears only when the map source
  // changes. It is information only, and the rest of OK goes on after it.
  if (mapSource != result_.mapSource) {
    result_.mapSource = mapSource;
    notices_.ShowMessage(QString::fromLatin1(kRestartToTakeEffectText), windowTitle());
  }
  // The spin box range, 1000 to 5000, fits in 16 bits, so the cast loses nothing.
  result_.port = static_cast<uint16_t>(port_->value());
  result_.autoGprs = autoGprs_->isChecked();
  result_.consoleMode = consoleMode_->isChecked();
  result_.telPrefix = prefix.toStdString();
  result_.telNumber = number_->text().toStdString();
  result_.autoSkype = autoSkype_->isChecked();
  result_.reportFormat = static_cast<uint32_t>(reportFormat_->currentIndex());
  // The integer value of the combo text: "+8" is 8, the empty item 0.
  result_.timeZone = timeZone_->currentText().toInt();
  // Comes last because it closes the dialog as accepted, after which the caller may read values().
  QDialog::accept();
}

}  // namespace norvane::app

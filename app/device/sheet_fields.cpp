/*
 * Builds the edits of a settings page and moves values between them and the device records. Each
 * field group creates its widgets in the constructor, fills them in Load and writes them back in
 * Store, so typed text reaches a record only when Store is called. The page owns the widgets, so
 * the groups' plain pointers are valid only while that page lives.
 */
#include "app/device/sheet_fields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/country_dialog.h"
#include "device/usb_setup.h"
#include "platform/number_text.h"

namespace norvane::app {
namespace {

// The two overloads convert in opposite directions. The one reading an edit trims outer blanks, so
// " 5000 " is stored as "5000".
QString Text(const std::string& value) { return QString::fromStdString(value); }
std::string Text(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

}  // namespace

QComboBox* MakeChoice(QWidget* parent, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  return combo;
}

QStringList FixTimeItems() {
  QStringList items;
  for (int minutes = 1; minutes <= 10; ++minutes) items << QString::number(minutes);
  return items;
}

QLineEdit* MakeNumberEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // At most nine digits can be typed, so the largest value, 999999999, fits a 32-bit int. Zero
  // digits are accepted too, so the edit may be left empty.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
  return edit;
}

int NumberOf(const QLineEdit* edit) { return ParseLeadingInt(edit->text().trimmed().toStdString()); }

// In a ten-item list 0 to 9 are taken as they are; both -1 and 10 select item 0, not the nearest
// end.
void SelectIndex(QComboBox* combo, int index) {
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

IdentityFields::IdentityFields(QWidget* page, QFormLayout* form, CountryList countries,
                               const QString& firmwareLabel)
    : name_(new QLineEdit(page)),
      prefix_(new QPushButton(page)),
      phone_(new QLineEdit(page)),
      imei_(new QLineEdit(page)),
      firmware_(new QLineEdit(page)) {
  prefix_->setToolTip(QStringLiteral("Select Country/Area code"));
  imei_->setReadOnly(true);
  firmware_->setReadOnly(true);
  form->addRow(QStringLiteral("Tracker name :"), name_);
  form->addRow(QStringLiteral("Country/Area code :"), prefix_);
  form->addRow(QStringLiteral("Phone number :"), phone_);
  form->addRow(QStringLiteral("IMEI :"), imei_);
  form->addRow(firmwareLabel, firmware_);
  QPushButton* button = prefix_;
  // Captures the button and page rather than this, so the handler does not depend on the
  // IdentityFields object staying in place. The country list is fetched anew at each click, and an
  // unset provider gives an empty list.
  QObject::connect(prefix_, &QPushButton::clicked, page, [button, page, countries = std::move(countries)] {
    CountryDialog dialog(countries ? countries() : std::vector<Country>{}, page);
    if (dialog.exec() == QDialog::Accepted) button->setText(dialog.chosenCode());
  });
}

void IdentityFields::Load(const device::TrackerIdentity& identity) {
  name_->setText(Text(identity.trackerName));
  // An empty prefix shows the default code, which a later Store then writes into the record.
  prefix_->setText(Text(identity.prefix.empty() ? std::string(device::kDefaultCountryPrefix) : identity.prefix));
  phone_->setText(Text(identity.phoneNumber));
  imei_->setText(Text(identity.imei));
  firmware_->setText(Text(identity.firmwareVersion));
}

// The read-only IMEI and firmware version are not written back; the record keeps its own.
void IdentityFields::Store(device::TrackerIdentity& identity) const {
  identity.trackerName = Text(name_);
  identity.prefix = prefix_->text().trimmed().toStdString();
  identity.phoneNumber = Text(phone_);
}

GprsFields::GprsFields(QWidget* page, const QString& apnLabel)
    : server_(new QLineEdit(page)),
      port_(MakeNumberEdit(page)),
      apn_(new QLineEdit(page)),
      user_(new QLineEdit(page)),
      password_(new QLineEdit(page)),
      dns1_(new QLineEdit(page)),
      dns2_(new QLineEdit(page)) {
  // The tracker's GPRS password is a secret: typed and shown hidden.
  password_->setEchoMode(QLineEdit::Password);
  // Passing page installs the form as its layout, so the page must not have one already.
  auto* form = new QFormLayout(page);
  form->addRow(QStringLiteral("GPRS Server IP address or Domain name:"), server_);
  form->addRow(QStringLiteral("GPRS Port :"), port_);
  form->addRow(apnLabel, apn_);
  form->addRow(QStringLiteral("GPRS user name :"), user_);
  form->addRow(QStringLiteral("GPRS user password :"), password_);
  form->addRow(QStringLiteral("GPRS_dns1 :"), dns1_);
  form->addRow(QStringLiteral("GPRS_dns2 :"), dns2_);
}

void GprsFields::Load(const device::GprsSettings& gprs) {
  server_->setText(Text(gprs.server));
  port_->setText(Text(gprs.port));
  apn_->setText(Text(gprs.apn));
  user_->setText(Text(gprs.user));
  password_->setText(Text(gprs.password));
  dns1_->setText(Text(gprs.dns1));
  dns2_->setText(Text(gprs.dns2));
}

void GprsFields::Store(device::GprsSettings& gprs) const {
  gprs.server = Text(server_);
  gprs.port = Text(port_);
  gprs.apn = Text(apn_);
  gprs.user = Text(user_);
  // Taken untrimmed, unlike the other fields, because a blank can be part of a password.
  gprs.password = password_->text().toStdString();
  gprs.dns1 = Text(dns1_);
  gprs.dns2 = Text(dns2_);
}

}  // namespace norvane::app

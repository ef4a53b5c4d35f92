/*
 * Fills a form from a tracker record and reads the form back into one. The constructor keeps a
 * copy of the starting record and sets the widgets from it, accept() refuses to close on OK while
 * name or IMEI is blank, and Result() lays the widget values over the copy. Result() checks
 * nothing itself, so it belongs after the dialog was accepted.
 */
#include "app/tracker_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/country_dialog.h"
#include "app/template_folder.h"
#include "app/user_notices.h"

namespace norvane::app {
namespace {

// Icon numbers run from 0 to 9 and equal the combo box index, so the fill loop must add them in
// order without gaps.
constexpr int kIconCount = 10;
constexpr const char* kNameImeiRequiredText = "Please enter the tracker name and its IMEI.";

}  // namespace

// An empty prefix is shown as "+886", and Result() returns the shown text, so confirming a record
// without a prefix gives it that one.
TrackerSetupDialog::TrackerSetupDialog(const TrackerRecord& initial, std::vector<Country> countries,
                                       UserNotices& notices, QWidget* parent)
    : QDialog(parent),
      initial_(initial),
      countries_(std::move(countries)),
      notices_(notices),
      name_(new QLineEdit(QString::fromStdString(initial.name), this)),
      prefix_(new QPushButton(QString::fromStdString(initial.prefix.empty() ? "+886" : initial.prefix), this)),
      phone_(new QLineEdit(QString::fromStdString(initial.phone), this)),
      imei_(new QLineEdit(QString::fromStdString(initial.imei), this)),
      icon_(new QComboBox(this)),
      type_(new QComboBox(this)) {
  setWindowTitle(QStringLiteral("Tracker Setup"));
  const QString folder = QString::fromStdString(TemplateFolder()) + QLatin1Char('/');
  for (int icon = 0; icon < kIconCount; ++icon) {
    const QString file = QString::fromLatin1(IconFile(icon));
    // The label is the file name up to its first dot: "car.png" would read "car".
    icon_->addItem(QIcon(folder + file), file.section(QLatin1Char('.'), 0, 0));
  }
  // A number outside the range, such as 12, selects the first icon.
  icon_->setCurrentIndex(initial.icon >= 0 && initial.icon < kIconCount ? initial.icon : 0);
  for (int type : {kTrackerKv220Gprs, kTrackerKv220Sms, kTrackerKv310}) type_->addItem(TrackerModelName(type), type);
  // The indexes 0, 1 and 2 follow the order of the loop above, so the two lines must change
  // together. A type other than the first two selects the third entry.
  type_->setCurrentIndex(initial.trackerType == kTrackerKv220Gprs ? 0 : initial.trackerType == kTrackerKv220Sms ? 1 : 2);
  imei_->setMaxLength(15);
  connect(prefix_, &QPushButton::clicked, this, [this] {
    CountryDialog dialog(countries_, this);
    // Cancel leaves the button's text alone; that text is what Result() returns as the prefix.
    if (dialog.exec() == QDialog::Accepted) prefix_->setText(dialog.chosenCode());
  });

  auto* phone = new QHBoxLayout;
  phone->addWidget(prefix_);
  phone->addWidget(phone_, 1);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Tracker name :"), name_);
  form->addRow(QStringLiteral("Phone number :"), phone);
  form->addRow(QStringLiteral("IMEI :"), imei_);
  form->addRow(QStringLiteral("Display icon :"), icon_);
  form->addRow(QStringLiteral("Tracker type :"), type_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TrackerSetupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TrackerSetupDialog::reject);
  form->addRow(buttons);
}

TrackerRecord TrackerSetupDialog::Result() const {
  TrackerRecord tracker = initial_;
  tracker.name = name_->text().trimmed().toStdString();
  tracker.prefix = prefix_->text().toStdString();
  tracker.phone = phone_->text().trimmed().toStdString();
  tracker.imei = imei_->text().trimmed().toStdString();
  tracker.icon = icon_->currentIndex();
  // Takes the type from the item's data, not its position.
  tracker.trackerType = type_->currentData().toInt();
  return tracker;
}

void TrackerSetupDialog::accept() {
  // Trims as Result() does, so a name made of spaces counts as missing.
  if (name_->text().trimmed().isEmpty() || imei_->text().trimmed().isEmpty()) {
    notices_.ShowMessage(QString::fromLatin1(kNameImeiRequiredText), windowTitle());
    return;
  }
  QDialog::accept();
}

}  // namespace norvane::app

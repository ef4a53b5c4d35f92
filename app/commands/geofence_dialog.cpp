/*
 * Keeps the widgets, an editor model and a web page in step while the operator describes a fence.
 * A type change, the map button, a page request and OK each copy the widgets into the model first,
 * let the model act, and then show its state or run the script calls it returns. The constructor
 * makes the connections but loads no page, so the caller has to call LoadPage. A successful
 * loadFinished then attaches the bridge and starts the timer that leads to the first drawing. Ok
 * leaves the SMS in command_, and reject empties it again.
 */
#include "app/commands/geofence_dialog.h"

#include <cstdlib>
#include <filesystem>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/commands/command_form_dialog.h"
#include "app/commands/geofence_page.h"
#include "app/map_scheme.h"
#include "app/user_notices.h"

namespace norvane::app {
namespace {

// The texts are read as Latin-1 and their order is the list's index, which StoreFields writes
// straight into the model, so reordering a text array changes what a choice means.
template <size_t N>
QComboBox* List(const std::array<const char*, N>& texts, int selected, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const char* text : texts) combo->addItem(QString::fromLatin1(text));
  combo->setCurrentIndex(selected);
  return combo;
}

// Decodes UTF-8, the counterpart of toStdString in StoreFields. The name can stand beside the Qt
// namespace because a lookup before "::" ignores functions.
QString Qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// model_ is declared first and so is ready when the alarm and format lists read their starting
// index from it; web_ likewise has to exist before page_ takes it as parent. Settings and notices
// are held by reference and must outlive the dialog.
GeofenceDialog::GeofenceDialog(GeofenceMode mode, commands::CommandTarget target, commands::CentreSettings centre,
                               const Settings& settings, std::string templateFolder, UserNotices& notices,
                               QWidget* parent)
    : QDialog(parent),
      model_(mode, std::move(target), std::move(centre)),
      settings_(settings),
      templateFolder_(std::move(templateFolder)),
      notices_(notices),
      type_(List(GeofenceEditorModel::kGeofenceTypeTexts, GeofenceEditorModel::kRectangle, this)),
      alarm_(List(GeofenceEditorModel::kAlarmTypeTexts, model_.alarmType, this)),
      format_(List(GeofenceEditorModel::kReportFormatTexts, model_.reportFormat, this)),
      interval_(new QLineEdit(this)),
      count_(new QLineEdit(this)),
      firstLon_(new QLineEdit(this)),
      firstLat_(new QLineEdit(this)),
      secondLon_(new QLineEdit(this)),
      secondLat_(new QLineEdit(this)),
      firstLabel_(new QLabel(this)),
      secondLabel_(new QLabel(this)),
      unit_(new QLabel(QStringLiteral("(Meter)"), this)),
      addFromMap_(new QPushButton(QStringLiteral("Add from GoogleMap"), this)),
      ok_(nullptr),
      web_(new QWebEngineView(this)),
      page_(new GeofencePage(web_)),
      bridge_(this) {
  setObjectName(QStringLiteral("Geofence setup"));
  setWindowTitle(Qt(model_.Title()));
  // The page is a child of the view and is destroyed with it. It has to be in place before
  // LoadPage, or "app:" navigations would reach a page without the override that catches them.
  web_->setPage(page_);
  web_->setMinimumSize(480, 360);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Geofence type:"), type_);
  fields->addRow(QStringLiteral("Alarm type:"), alarm_);
  fields->addRow(QStringLiteral("Report format :"), format_);
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addWidget(interval_, 1);
  intervalRow->addWidget(new QLabel(QStringLiteral("(Sec)"), this));
  fields->addRow(QStringLiteral("Report interval :"), intervalRow);
  fields->addRow(QStringLiteral("Number of reports :"), count_);

  auto* points = new QGridLayout;
  points->addWidget(firstLabel_, 0, 0);
  points->addWidget(firstLon_, 0, 1);
  points->addWidget(firstLat_, 0, 2);
  points->addWidget(secondLabel_, 1, 0);
  points->addWidget(secondLon_, 1, 1);
  points->addWidget(secondLat_, 1, 2);
  points->addWidget(unit_, 1, 3);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The button exists only once the button box has made it, so ok_ stays null until here.
  ok_ = buttons->button(QDialogButtonBox::Ok);
  auto* side = new QVBoxLayout;
  side->addLayout(fields);
  side->addLayout(points);
  side->addWidget(addFromMap_);
  side->addStretch(1);
  side->addWidget(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(side);
  layout->addWidget(web_, 1);

  // The report format is still sent in GPRS mode, but cannot be changed there.
  format_->setEnabled(model_.ReportFormatEnabled());
  // Drawing needs a page, so the button waits for LoadPage to find one.
  addFromMap_->setEnabled(false);
  // Fills the coordinate edits from the model. Without it the first StoreFields would overwrite
  // the model's coordinates with blanks.
  ShowFields();

  bridge_.SetFailureHandler([this](const QString& functionName) {
    notices_.ShowMessage(functionName, QString::fromLatin1(kGeofenceScriptErrorCaption));
  });
  // Starting a running timer begins the wait again, so a second page load within the delay leads
  // to one drawing, not two.
  drawTimer_.setSingleShot(true);
  drawTimer_.setInterval(kFenceDrawDelayMs);
  connect(&drawTimer_, &QTimer::timeout, this, [this] {
    // Posted, as the control's draw request is.
    QMetaObject::invokeMethod(this, &GeofenceDialog::DrawCurrentFence, Qt::QueuedConnection);
  });
  connect(web_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (!ok) return;  // a cancelled "app:" navigation ends like this
    // pageLoaded() reports this attachment, so the type change, map click, OK and cancel paths
    // hold back their script calls until now.
    bridge_.Attach(page_);
    // The view's input widget exists once a page has been shown.
    if (QWidget* input = web_->focusProxy()) input->installEventFilter(this);
    drawTimer_.start();
  });
  connect(page_, &GeofencePage::pageRequest, this, &GeofenceDialog::OnPageRequest);
  connect(type_, &QComboBox::currentIndexChanged, this, &GeofenceDialog::ChangeType);
  connect(addFromMap_, &QPushButton::clicked, this, &GeofenceDialog::AddFromMap);
  connect(buttons, &QDialogButtonBox::accepted, this, &GeofenceDialog::Ok);
  connect(buttons, &QDialogButtonBox::rejected, this, &GeofenceDialog::reject);
}

// The caller learns from the result whether a load was started, not whether it succeeded; that
// arrives later through loadFinished.
bool GeofenceDialog::LoadPage() {
  const std::filesystem::path page = GeofencePagePath(templateFolder_, settings_.mapSource);
  std::error_code error;
  // With the error_code overload a path that cannot be examined counts as missing instead of
  // throwing.
  if (!std::filesystem::is_regular_file(page, error)) {
    notices_.ShowMessage(QString::fromLatin1(kGeofencePageMissingMessage), QString::fromLatin1(kCommandDialogCaption));
    return false;
  }
  web_->load(ServeMapPage(page_->profile(), templateFolder_, Qt(page.filename().string()), settings_));
  addFromMap_->setEnabled(true);
  return true;
}

void GeofenceDialog::Run(const GeofenceScriptCall& call) {
  QStringList args;
  for (const auto& arg : call.arguments) args << Qt(arg);
  bridge_.Call(Qt(call.function), args);
}

// Stores the fields first, so coordinates typed during the delay are the ones drawn. The signal
// follows once every call has been handed to the bridge.
void GeofenceDialog::DrawCurrentFence() {
  StoreFields();
  for (const auto& call : model_.InitialDrawCalls(settings_)) Run(call);
  emit fenceDrawn();
}

// Overwrites the four coordinate edits from the model, so StoreFields must run before it or typed
// text is lost. Interval and count are not written back; those two edits keep what the operator
// typed.
void GeofenceDialog::ShowFields() {
  firstLabel_->setText(Qt(model_.FirstPointLabel()));
  secondLabel_->setText(Qt(model_.SecondPointLabel()));
  unit_->setVisible(model_.UnitLabelVisible());
  // A circle has no second latitude.
  secondLat_->setVisible(model_.geofenceType() == GeofenceEditorModel::kRectangle);
  firstLon_->setText(Qt(model_.firstLongitude));
  firstLat_->setText(Qt(model_.firstLatitude));
  secondLon_->setText(Qt(model_.secondLongitude));
  secondLat_->setText(Qt(model_.secondLatitude));
}

// Reads every input except the fence type, which reaches the model through ChangeType. Hidden and
// disabled widgets are read too, so a circle's second latitude and the GPRS report format still
// arrive. Coordinates stay text with the outer blanks removed: " 12.5 " is stored as "12.5".
void GeofenceDialog::StoreFields() {
  model_.alarmType = alarm_->currentIndex();
  model_.reportFormat = format_->currentIndex();
  // A text that is no number counts as 0, which the checks refuse.
  model_.reportInterval = interval_->text().trimmed().toInt();
  model_.reportCount = count_->text().trimmed().toInt();
  model_.firstLongitude = firstLon_->text().trimmed().toStdString();
  model_.firstLatitude = firstLat_->text().trimmed().toStdString();
  model_.secondLongitude = secondLon_->text().trimmed().toStdString();
  model_.secondLatitude = secondLat_->text().trimmed().toStdString();
}

// The model switches type whether or not a page is there; the script call it returns is dropped
// when no page is attached. ShowFields then renames the labels and shows or hides the second
// latitude.
void GeofenceDialog::ChangeType(int type) {
  StoreFields();
  const GeofenceScriptCall remove = model_.SetGeofenceType(type);
  if (pageLoaded()) Run(remove);
  ShowFields();
  ok_->setEnabled(true);
}

// Only starts the drawing. The coordinates come back later through OnPageRequest, and the model
// decides in both places whether the button can be pressed.
void GeofenceDialog::AddFromMap() {
  StoreFields();
  const GeofenceScriptCall start = model_.StartDrawing();
  Run(start);
  addFromMap_->setEnabled(model_.AddFromMapEnabled());
}

// A request the model does not apply leaves the edits and the button as they were, though the
// typed text has already been stored.
void GeofenceDialog::OnPageRequest(const QString& text) {
  StoreFields();
  if (!model_.ApplyPageCallback(text.toStdString())) return;
  ShowFields();
  addFromMap_->setEnabled(model_.AddFromMapEnabled());
}

// Without a command the dialog stays open, and an empty message means that it does so silently.
void GeofenceDialog::Ok() {
  StoreFields();
  const commands::SmsCommandResult result = model_.Ok();
  if (!result.command) {
    if (!result.message.empty()) notices_.ShowMessage(Qt(result.message), QString::fromLatin1(kCommandDialogCaption));
    return;
  }
  // Set before accept(), so whoever reacts to the accepted signal already finds the command.
  command_ = result.command;
  if (pageLoaded()) bridge_.Call(QStringLiteral("removeGeoFenceLayer"));
  accept();
}

// Cancel, Escape and closing the window all arrive here, so a dialog that was not accepted never
// leaves a command behind.
void GeofenceDialog::reject() {
  command_.reset();
  if (pageLoaded()) bridge_.Call(QStringLiteral("removeGeoFenceLayer"));
  QDialog::reject();
}

// Tells a click on the map from a drag by comparing press and release on each axis. Pressed at
// (100, 50) and released at (101, 49), both differences are 1 and below kClickSlopPixels, so it is
// a click; released at (102, 50) the difference is 2 and it is not. The event goes on to the base
// class, so the map still gets to handle it.
bool GeofenceDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QPoint at = mouse->position().toPoint();
      if (event->type() == QEvent::MouseButtonPress) {
        pressAt_ = at;
      } else if (std::abs(at.x() - pressAt_.x()) < kClickSlopPixels && std::abs(at.y() - pressAt_.y()) < kClickSlopPixels &&
                 pageLoaded()) {
        bridge_.Call(QStringLiteral("SetFocus"));
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace norvane::app

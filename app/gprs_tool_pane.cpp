/*
 * Lays out the tracker pane and fills it from records handed in by its owner. The pane fetches
 * nothing itself: the owner calls FillTree and the Show methods with new data, and reads the
 * user's choice through SelectedImei. The tree items carry the IMEI as hidden data, which ties a
 * selected row to its tracker without parsing the visible text.
 */
#include "app/gprs_tool_pane.h"

#include <filesystem>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/command_icons.h"
#include "app/plain_text_widgets.h"

namespace norvane::app {
namespace {

// Item data role that holds the tracker's IMEI, set on top-level and child items alike.
constexpr int kImeiRole = Qt::UserRole;

// Value labels start empty and let the user select their text with the mouse, for example to copy
// a coordinate.
QLabel* Value(QWidget* parent) {
  QLabel* label = PlainLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

GprsToolPane::GprsToolPane(const std::string& templateFolder, QWidget* parent)
    : QWidget(parent),
      templateFolder_(templateFolder),
      tree_(new QTreeWidget(this)),
      add_(new QPushButton(QStringLiteral("Add"), this)),
      manage_(new QPushButton(QStringLiteral("Manage"), this)),
      showTrack_(new QCheckBox(QStringLiteral("Show Track point on map"), this)),
      serviceStatus_(Value(this)),
      serviceServer_(Value(this)),
      servicePort_(Value(this)),
      latestName_(Value(this)),
      latestCoord_(Value(this)),
      latestGpsTime_(Value(this)),
      latestReceiveTime_(Value(this)),
      latestAltitude_(Value(this)),
      latestStatus_(Value(this)),
      skypeStatus_(Value(this)) {
  tree_->setHeaderHidden(true);
  tree_->setIconSize(QSize(20, 20));
  GiveButtonIcon(add_, "contact-new");
  GiveButtonIcon(manage_, "system-users");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(manage_);

  auto* service = new QGroupBox(QStringLiteral("GPRS Service :"), this);
  auto* serviceForm = new QFormLayout(service);
  serviceForm->addRow(QStringLiteral("Status :"), serviceStatus_);
  serviceForm->addRow(QStringLiteral("Server :"), serviceServer_);
  serviceForm->addRow(QStringLiteral("Port :"), servicePort_);

  auto* latest = new QGroupBox(QStringLiteral("Lastest Data :"), this);
  auto* latestForm = new QFormLayout(latest);
  latestForm->addRow(QStringLiteral("Name :"), latestName_);
  latestForm->addRow(QStringLiteral("Coord :"), latestCoord_);
  latestForm->addRow(QStringLiteral("GPS Time :"), latestGpsTime_);
  latestForm->addRow(QStringLiteral("ReceTime :"), latestReceiveTime_);
  latestForm->addRow(QStringLiteral("Altitude :"), latestAltitude_);
  latestForm->addRow(QStringLiteral("GPS Status :"), latestStatus_);

  auto* skype = new QFormLayout;
  skype->addRow(QStringLiteral("Skype Status :"), skypeStatus_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Trackers List:"), this));
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  layout->addWidget(showTrack_);
  layout->addWidget(service);
  layout->addWidget(latest);
  layout->addLayout(skype);
}

// The key joins every field that affects the drawing, so a new field shown in the tree must be
// added here too, or a change to it will not appear. Name "Van", IMEI "123", phone "555", type 1
// and icon 2 give "Van\n123\n555\n1\n2\n". The line breaks keep neighbouring fields apart: without
// them "ab" and "c" would equal "a" and "bc".
void GprsToolPane::FillTree(const std::vector<TrackerRecord>& trackers) {
  std::string key;
  for (const auto& t : trackers) {
    key += t.name + '\n' + t.imei + '\n' + t.phone + '\n' + std::to_string(t.trackerType) + '\n' +
           std::to_string(t.icon) + '\n';
  }
  // Leaving early also keeps the user's selection and any collapsed branches. The count check
  // forces a redraw when the key is the same but the tree, which callers can reach through tree(),
  // no longer has one top-level item per tracker.
  if (key == shownKey_ && tree_->topLevelItemCount() == static_cast<int>(trackers.size())) return;
  shownKey_ = std::move(key);
  // Deletes the items and with them the current selection, so item pointers must not be kept
  // across a refill.
  tree_->clear();
  for (const auto& tracker : trackers) {
    // Passing tree_ as parent appends the item and hands its ownership to the tree.
    auto* item = new QTreeWidgetItem(tree_, {QString::fromStdString(tracker.name + TrackerTypeSuffix(tracker.trackerType))});
    item->setData(0, kImeiRole, QString::fromStdString(tracker.imei));
    const std::string icon = IconFile(tracker.icon);
    // With no icon file name the row is left without an icon; otherwise the name is resolved
    // against the template folder.
    if (!icon.empty()) item->setIcon(0, QIcon(QString::fromStdString((std::filesystem::path(templateFolder_) / icon).string())));
    // Each child repeats the tracker's IMEI, so selecting the phone or model row identifies the
    // same tracker as its heading.
    for (const std::string& child : {tracker.imei, tracker.phone, std::string(TrackerModelName(tracker.trackerType))}) {
      auto* sub = new QTreeWidgetItem(item, {QString::fromStdString(child)});
      sub->setData(0, kImeiRole, QString::fromStdString(tracker.imei));
    }
  }
  tree_->expandAll();
}

std::string GprsToolPane::SelectedImei() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  // currentItem is null when nothing is selected, for example just after the tree was cleared, and
  // the result is then empty.
  return item ? item->data(0, kImeiRole).toString().toStdString() : std::string();
}

// Sets all six labels from one report, so values of two trackers never mix. The coordinate is
// joined as latitude, then longitude: "51.5" and "0.1" show as "51.5, 0.1".
void GprsToolPane::ShowLatest(const PositionReport& r) {
  latestName_->setText(QString::fromStdString(r.trackerName));
  latestCoord_->setText(QString::fromStdString(r.latitude + ", " + r.longitude));
  latestGpsTime_->setText(QString::fromStdString(r.gpsDate + " " + r.gpsTime));
  latestReceiveTime_->setText(QString::fromStdString(r.receiveDate + " " + r.receiveTime));
  latestAltitude_->setText(QString::fromStdString(r.altitude));
  latestStatus_->setText(QString::fromStdString(r.gpsStatus));
}

// The address and port are shown in both states, so they stay visible while the status reads OFF.
void GprsToolPane::ShowService(bool running, int port, const QString& address) {
  serviceStatus_->setText(running ? QStringLiteral("ON") : QStringLiteral("OFF"));
  serviceServer_->setText(address);
  servicePort_->setText(QString::number(port));
}

void GprsToolPane::ShowSkypeStatus(const QString& text) { skypeStatus_->setText(text); }

}  // namespace norvane::app

/*
 * Keeps a tree widget in step with the tracker registry and turns the buttons into registry
 * changes. Each action gets its input first, from the editor function or a yes/no question, then
 * passes the registry call through RegistryChange and hands the outcome to Report. After a success
 * it sets the flags, refills the list and emits trackersChanged. Rows carry no key of their own:
 * edit and delete use the row number as an index into a new Snapshot, so the list has to stay in
 * registry order.
 */
#include "app/tracker_management_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/registry_change.h"
#include "app/report_list_model.h"
#include "app/template_folder.h"
#include "app/user_notices.h"

namespace norvane::app {

TrackerManagementDialog::TrackerManagementDialog(TrackerRegistry& registry, Editor editor, UserNotices& notices,
                                                 QWidget* parent)
    : QDialog(parent), registry_(registry), editor_(std::move(editor)), notices_(notices), list_(new QTreeWidget(this)) {
  setWindowTitle(QStringLiteral("Tracker Management"));
  const auto columns = ParseColumnSpec(kTrackerListColumnSpec);
  QStringList headings;
  for (const auto& column : columns) headings << column.heading;
  list_->setHeaderLabels(headings);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) list_->setColumnWidth(i, columns[static_cast<size_t>(i)].widthPx);
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);

  auto* add = new QPushButton(QStringLiteral("New"), this);
  auto* edit = new QPushButton(QStringLiteral("Edit"), this);
  auto* remove = new QPushButton(QStringLiteral("Delete"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  connect(add, &QPushButton::clicked, this, &TrackerManagementDialog::NewTracker);
  connect(edit, &QPushButton::clicked, this, &TrackerManagementDialog::EditSelected);
  connect(remove, &QPushButton::clicked, this, &TrackerManagementDialog::DeleteSelected);
  // Each change reaches the registry as it is made, so closing has nothing left to save or undo.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &TrackerManagementDialog::EditSelected);
  auto* buttons = new QHBoxLayout;
  for (auto* button : {add, edit, remove}) buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(520, 360);
  Refill();
}

// Rebuilds the rows in Snapshot order. clear() deletes the old items, so no item pointer may be
// kept across a call.
void TrackerManagementDialog::Refill() {
  list_->clear();
  const QString folder = QString::fromStdString(TemplateFolder()) + QLatin1Char('/');
  for (const auto& tracker : registry_.Snapshot()) {
    auto* row = new QTreeWidgetItem(list_, {QString::fromStdString(tracker.name), QString::fromStdString(tracker.prefix),
                                            QString::fromStdString(tracker.phone), QString::fromStdString(tracker.imei)});
    row->setIcon(0, QIcon(folder + QString::fromLatin1(IconFile(tracker.icon))));
  }
}

// Shows the message only on failure and passes `ok` through, so callers can stop in the same
// condition that made the change.
bool TrackerManagementDialog::Report(const RegistryOutcome& outcome) {
  if (!outcome.ok) notices_.ShowMessage(QString::fromStdString(outcome.message), windowTitle());
  return outcome.ok;
}

void TrackerManagementDialog::NewTracker() {
  const auto entered = editor_(TrackerRecord{});
  // An empty optional means Cancel: the || then skips the registry call and no message appears.
  if (!entered || !Report(RegistryChange([&] { return registry_.Add(*entered); }))) return;
  changed_ = true;
  Refill();
  emit trackersChanged();
}

void TrackerManagementDialog::EditSelected() {
  // Without a current item the index is -1, which the range check below turns into a plain return.
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  const auto trackers = registry_.Snapshot();
  if (row < 0 || row >= static_cast<int>(trackers.size())) return;
  const TrackerRecord& old = trackers[static_cast<size_t>(row)];
  const auto entered = editor_(old);
  // Names the tracker by its old IMEI, because the user may have entered a new one. `old` refers
  // into the local `trackers`, which must live until the icon comparison below.
  if (!entered || !Report(RegistryChange([&] { return registry_.Edit(old.imei, *entered); }))) return;
  changed_ = true;
  // Never set back: changing icon 3 to 5 and then to 3 again leaves the flag true.
  if (entered->icon != old.icon) iconChanged_ = true;
  Refill();
  emit trackersChanged();
}

void TrackerManagementDialog::DeleteSelected() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  const auto trackers = registry_.Snapshot();
  if (row < 0 || row >= static_cast<int>(trackers.size())) return;
  const TrackerRecord& chosen = trackers[static_cast<size_t>(row)];
  if (!notices_.AskYesNo(QString::fromStdString(DeleteTrackerQuestion(chosen.name)), windowTitle())) return;
  if (!Report(RegistryChange([&] { return registry_.Remove(chosen.imei); }))) return;
  changed_ = true;
  Refill();
  emit trackersChanged();
}

}  // namespace norvane::app

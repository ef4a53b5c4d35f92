/*
 * Builds the query form and translates between its widgets and the store's types. Request reads
 * the fields into a QueryRequest, and ShowPageState writes the state of a result back to the
 * counters and paging buttons. The pane connects no signals and runs no query itself; other code
 * reaches the buttons and fields through the accessors. The tracker box is filled separately by
 * SetTrackerNames.
 */
#include "app/query_tool_pane.h"

#include <utility>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/command_icons.h"
#include "app/plain_text_widgets.h"

namespace norvane::app {
namespace {

// Copies the date and time fields as the editor holds them, with no time zone conversion.
// Milliseconds are dropped, so 10:20:30.900 becomes 10:20:30.
LocalDateTime ToLocal(const QDateTime& when) {
  const QDate d = when.date();
  const QTime t = when.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// The editor starts at the moment the pane is built and does not follow the clock afterwards.
QDateTimeEdit* TimeEdit(QWidget* parent) {
  auto* edit = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
  edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
  edit->setCalendarPopup(true);
  return edit;
}

}  // namespace

// Each widget gets the pane as its parent, so Qt deletes it with the pane and the raw pointers
// need no cleanup. The initialisers follow the declaration order in the class, which is the order
// C++ runs them in.
QueryToolPane::QueryToolPane(QWidget* parent)
    : QWidget(parent),
      start_(TimeEdit(this)),
      end_(TimeEdit(this)),
      tracker_(new QComboBox(this)),
      type_(new QComboBox(this)),
      find_(new QPushButton(QStringLiteral("Find"), this)),
      export_(new QPushButton(QStringLiteral("Export"), this)),
      latitude_(new QLineEdit(this)),
      longitude_(new QLineEdit(this)),
      locate_(new QPushButton(QStringLiteral("Locate"), this)),
      delete_(new QPushButton(QStringLiteral("Delete"), this)),
      prev_(new QPushButton(QStringLiteral("Prev Page"), this)),
      next_(new QPushButton(QStringLiteral("Next Page"), this)),
      total_(PlainLabel(this)),
      pageNumber_(PlainLabel(this)),
      pageRecords_(PlainLabel(this)) {
  const std::pair<QPushButton*, const char*> buttonIcons[] = {
      {find_, "edit-find"}, {export_, "document-save"}, {delete_, "edit-delete"}, {locate_, "mark-location"}};
  for (const auto& [button, icon] : buttonIcons) GiveButtonIcon(button, icon);
  // Request passes on the index of the chosen item, not its text, so the order matters: 0 is
  // kTrackerTimeItem and 1 is kLocalTimeItem.
  type_->addItems({QString::fromLatin1(kTrackerTimeItem), QString::fromLatin1(kLocalTimeItem)});
  // Created without a parent; the pane's main layout takes ownership in addLayout below.
  auto* form = new QFormLayout;
  // A narrow pane puts the labels above their fields rather than pushing the map aside.
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  form->addRow(QStringLiteral("Start time :"), start_);
  form->addRow(QStringLiteral("End time :"), end_);
  form->addRow(QStringLiteral("Tracker :"), tracker_);
  form->addRow(QStringLiteral("Type :"), type_);
  // Two a row: three buttons with icons would widen the pane beyond its share of a small screen.
  auto* actions = new QGridLayout;
  actions->addWidget(find_, 0, 0);
  actions->addWidget(export_, 0, 1);
  actions->addWidget(delete_, 1, 0);

  auto* locate = new QGroupBox(QStringLiteral("Coordinate locate :"), this);
  // This layout belongs to the group box, so the fields added to it become children of the box
  // instead of the pane.
  auto* locateForm = new QFormLayout(locate);
  locateForm->addRow(new QLabel(QStringLiteral("Input WGS84 coordinate :"), locate));
  locateForm->addRow(QStringLiteral("Lat : "), latitude_);
  locateForm->addRow(QStringLiteral("Lon : "), longitude_);
  locateForm->addRow(locate_);

  auto* result = new QGroupBox(QStringLiteral("Find result"), this);
  auto* resultForm = new QFormLayout(result);
  auto* paging = new QHBoxLayout;
  paging->addWidget(prev_);
  paging->addWidget(next_);
  resultForm->addRow(paging);
  resultForm->addRow(QStringLiteral("Total records : "), total_);
  resultForm->addRow(QStringLiteral("Page number : "), pageNumber_);
  resultForm->addRow(QStringLiteral("Page records : "), pageRecords_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(actions);
  layout->addWidget(locate);
  layout->addWidget(result);
  // The stretch takes the spare height, which keeps the groups together at the top.
  layout->addStretch(1);
  // There is no result yet, so neither paging button may be pressed until ShowPageState allows it.
  DisablePaging();
}

void QueryToolPane::SetTrackerNames(const std::vector<std::string>& names) {
  // The box itself is the record of the names shown last; its items are read back to compare both
  // names and order.
  QStringList shown;
  for (int i = 0; i < tracker_->count(); ++i) shown << tracker_->itemText(i);
  QStringList wanted;
  for (const auto& name : names) wanted << QString::fromStdString(name);
  if (shown == wanted) return;  // the same list: the operator's choice stays
  // A changed list loses the choice, even if the chosen name is still in it: with B chosen, going
  // from A, B to A, B, C selects A.
  tracker_->clear();
  for (const auto& name : names) tracker_->addItem(QString::fromStdString(name));
  if (tracker_->count() > 0) tracker_->setCurrentIndex(0);
}

// Reads the widgets at the time of the call, so a later edit does not alter a request already
// taken. With no trackers in the box the name is empty.
QueryRequest QueryToolPane::Request() const {
  QueryRequest request;
  request.trackerName = tracker_->currentText().toStdString();
  request.typeIndex = type_->currentIndex();
  request.start = ToLocal(start_->dateTime());
  request.end = ToLocal(end_->dateTime());
  return request;
}

// Texts and button states come from the same QueryPages, so call this again after each change of
// page or they will disagree.
void QueryToolPane::ShowPageState(const QueryPages& pages) {
  total_->setText(QString::fromStdString(pages.TotalRecordsText()));
  pageNumber_->setText(QString::fromStdString(pages.PageNumberText()));
  pageRecords_->setText(QString::fromStdString(pages.PageRecordsText()));
  prev_->setEnabled(pages.PrevEnabled());
  next_->setEnabled(pages.NextEnabled());
}

// Touches the buttons only; the counters keep their text.
void QueryToolPane::DisablePaging() {
  prev_->setEnabled(false);
  next_->setEnabled(false);
}

}  // namespace norvane::app

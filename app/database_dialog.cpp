#include "app/database_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <ctime>
#include <exception>
#include <memory>

#include "app/tracker_rows_model.h"
#include "platform/named_thread.h"
#include "store/cg_odbc_ex.h"
#include "store/odbc_failure.h"

namespace norvane::app {
namespace {

// Positions of columns in TrackerRowsModel; they must follow any change of its column order.
constexpr int kNameColumn = 0;
constexpr int kRowsColumn = 2;
// A summary line is "Label: value".
const QString kLabelEnd = QStringLiteral(": ");

QString Text(const std::string& text) { return QString::fromStdString(text); }

const QLabel* LabelAt(const QFormLayout& form, int row, QFormLayout::ItemRole role) {
  const QLayoutItem* item = form.itemAt(row, role);
  // A form row may lack an item in this role, or hold a widget that is not a label; both give
  // null.
  return item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
}

}  // namespace

DatabaseDialog::DatabaseDialog(PositionLog& log, std::string dataSource, std::filesystem::path journalFolder,
                               QWidget* parent)
    : QDialog(parent),
      log_(log),
      dataSource_(std::move(dataSource)),
      journalFolder_(std::move(journalFolder)),
      state_(new QLabel(this)),
      facts_(new QFormLayout),
      model_(new TrackerRowsModel(this)),
      sorted_(new QSortFilterProxyModel(this)),
      table_(new QTableView(this)),
      refresh_(new QPushButton(QStringLiteral("Refresh"), this)) {
  setWindowTitle(QStringLiteral("Database"));
  state_->setWordWrap(true);
  state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sorted_->setSourceModel(model_);
  // Sorts by the model's own sort role and not by the displayed text, where "9" would rank above
  // "10".
  sorted_->setSortRole(TrackerRowsModel::kSortRole);
  table_->setModel(sorted_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(kRowsColumn, Qt::DescendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  table_->setAlternatingRowColors(true);

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  connect(refresh_, &QPushButton::clicked, this, &DatabaseDialog::Refresh);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(refresh_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(state_);
  layout->addLayout(facts_);
  layout->addWidget(new QLabel(QStringLiteral("Rows per tracker:"), this));
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  resize(820, 600);
  // Comes last because it uses the widgets set up above. The result arrives through the event
  // loop, so a caller can still connect to `gathered` after construction.
  Refresh();
}

DatabaseDialog::~DatabaseDialog() {
  // Destroying a joinable std::thread terminates the program, and the worker uses this object's
  // members until it ends.
  if (worker_.joinable()) worker_.join();
}

void DatabaseDialog::Refresh() {
  if (gathering()) return;
  state_->setText(QString::fromLatin1(kReadingDatabaseText));
  refresh_->setEnabled(false);
  worker_ = NamedThread("nv-db-copy", [this] {
    auto outcome = std::make_shared<Outcome>();
    try {
      log_.WithConnection([&](OdbcConnection& connection) {
        outcome->status = GatherDatabaseStatus(connection, dataSource_, std::time(nullptr));
        outcome->journal = ReadJournalBacklog(journalFolder_, connection);
      });
    } catch (const CGOdbcEx& error) {
      outcome->error = OdbcFailureLine(error);
    } catch (const std::exception& error) {
      outcome->error = error.what();
    }
    QMetaObject::invokeMethod(this, [this, outcome] { Show(*outcome); }, Qt::QueuedConnection);
  });
}

void DatabaseDialog::Show(const Outcome& outcome) {
  // The worker posts this call as its last step, so the wait is short. After it gathering() is
  // false, and a listener of `gathered` may call Refresh at once.
  worker_.join();
  refresh_->setEnabled(true);
  if (!outcome.error.empty()) {
    // Facts of an earlier gathering would pass for the database's state now.
    ShowFacts({});
    model_->Reset({});
    state_->setText(QStringLiteral("The database cannot be read: %1\nCheck that the data source %2 reaches the "
                                   "database and that its server runs, then press Refresh.")
                        .arg(Text(outcome.error), Text(dataSource_)));
    emit gathered();
    return;
  }
  std::vector<std::string> lines = DatabaseStatusLines(outcome.status);
  lines.push_back(JournalBacklogOnDiskText(outcome.journal, outcome.status.gatheredAt));
  ShowFacts(lines);
  model_->Reset(outcome.status.trackers);
  table_->resizeColumnsToContents();
  state_->setText(QStringLiteral("Read at %1.").arg(Text(LocalTimeText(outcome.status.gatheredAt))));
  emit gathered();
}

void DatabaseDialog::ShowFacts(const std::vector<std::string>& lines) {
  while (facts_->rowCount() > 0) facts_->removeRow(0);
  for (const std::string& line : lines) {
    const QString text = Text(line);
    // Splits at the first ": " only. "Size: 12 MB" has it at 4, so the label is "Size:" and the
    // value starts at 6, "12 MB". A line without it becomes a value with an empty label.
    const qsizetype end = text.indexOf(kLabelEnd);
    auto* value = new QLabel(end < 0 ? text : text.mid(end + kLabelEnd.size()), this);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts_->addRow(end < 0 ? QString() : text.left(end) + QLatin1Char(':'), value);
  }
}

QString DatabaseDialog::Fact(const QString& label) const {
  for (int row = 0; row < facts_->rowCount(); ++row) {
    const QLabel* name = LabelAt(*facts_, row, QFormLayout::LabelRole);
    const QLabel* value = LabelAt(*facts_, row, QFormLayout::FieldRole);
    // The form's labels end in a colon, so callers pass "Size" and not "Size:".
    if (name && value && name->text() == label + QLatin1Char(':')) return value->text();
  }
  return {};
}

}  // namespace norvane::app

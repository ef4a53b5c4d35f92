/*
 * Shows stored GPRS commands in a table that a timer reloads, and cancels a queued one on request.
 * ShowRows() does each reload: it reads the commands for the chosen filter into model_, copies the
 * texts into the table and restores the selection. Table rows and model rows share their indexes,
 * so a selected row leads through model_ to the command's id. The cancel button follows both the
 * selection and the state last read.
 */
#include "app/commands/command_list_dialog.h"

#include <ctime>
#include <exception>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/user_notices.h"

namespace norvane::app {

CommandListDialog::CommandListDialog(CommandTable& commands, const TrackerRegistry& registry, UserNotices& notices,
                                     const std::string& openedFor, QWidget* parent)
    : QDialog(parent), commands_(commands), registry_(registry), notices_(notices) {
  setWindowTitle(QString::fromLatin1(kCommandListTitle));
  setObjectName(QString::fromLatin1(kCommandListTitle));

  filter_ = new QComboBox(this);
  // This entry's data is an empty IMEI, which ShowRows() hands to Recent() as the filter.
  filter_->addItem(QString::fromLatin1(kAllTrackersText), QString());
  for (const TrackerRow& tracker : registry_.Rows()) {
    filter_->addItem(QString::fromStdString(tracker.name), QString::fromStdString(tracker.imei));
  }
  const int openedRow = filter_->findData(QString::fromStdString(openedFor));
  // Row 0 is the entry for all trackers, so the second registered tracker is row 2. An IMEI that
  // is not registered gives -1 from findData() and falls back to row 0.
  filter_->setCurrentIndex(openedFor.empty() || openedRow < 0 ? 0 : openedRow);

  table_ = new QTableWidget(0, static_cast<int>(commands::kCommandListHeading.size()), this);
  QStringList heading;
  for (const char* title : commands::kCommandListHeading) heading << QString::fromLatin1(title);
  table_->setHorizontalHeaderLabels(heading);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);

  cancel_ = new QPushButton(QStringLiteral("Cancel Command"), this);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(filter_);
  layout->addWidget(table_);
  layout->addLayout(buttons);
  resize(900, 420);

  // Connected after the start filter is set, so choosing that one causes no read. A change of
  // filter passes no id, which drops the selection.
  connect(filter_, &QComboBox::currentIndexChanged, this, [this] { ShowRows(std::nullopt); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, &CommandListDialog::UpdateCancelButton);
  connect(cancel_, &QPushButton::clicked, this, &CommandListDialog::CancelSelected);
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  refresh_ = new QTimer(this);
  connect(refresh_, &QTimer::timeout, this, &CommandListDialog::Refresh);
  refresh_->start(kCommandListRefreshMs);
  // Fills the table at once instead of leaving it empty until the timer first fires.
  Refresh();
}

void CommandListDialog::Refresh() {
  // The selection is carried over by command id, not by row, because new commands shift the rows:
  // if the selected command moves from row 0 to row 1, row 1 is selected afterwards.
  const std::optional<size_t> row = SelectedRow();
  ShowRows(row ? std::optional<int64_t>(model_.IdAt(*row)) : std::nullopt);
}

std::optional<size_t> CommandListDialog::SelectedRow() const {
  const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
  if (ranges.isEmpty()) return std::nullopt;
  const auto row = static_cast<size_t>(ranges.front().topRow());
  // While ShowRows() is at work the table can still have more rows than the new model, and
  // shrinking it may signal a selection change; this test keeps such a row from indexing past the
  // model.
  if (row >= model_.RowCount()) return std::nullopt;
  return row;
}

void CommandListDialog::ShowRows(std::optional<int64_t> selected) {
  try {
    const std::string imei = filter_->currentData().toString().toStdString();
    // The new model is built completely before it replaces the old one, so when a read throws, the
    // old model and the old cells stay in place and still match.
    model_ = commands::CommandListModel(commands_.Recent(imei, kCommandListLimit),
                                        commands::TrackerNamesByImei(registry_.Rows()));
    // A good read ends a run of failures, so the next failure is reported again.
    readFailed_ = false;
  } catch (const std::exception& error) {
    if (!readFailed_) {
      notices_.ShowMessage(QStringLiteral("The GPRS commands could not be read: the database refused it (%1). "
                                          "Check the database (Database menu).")
                               .arg(QString::fromStdString(error.what())),
                           windowTitle());
    }
    readFailed_ = true;
    return;
  }
  // Cells are rewritten in place, so the scroll position stays where the operator left it.
  table_->setRowCount(static_cast<int>(model_.RowCount()));
  for (size_t row = 0; row < model_.RowCount(); ++row) {
    const commands::CommandRowTexts& texts = model_.RowTexts(row);
    for (size_t column = 0; column < texts.size(); ++column) {
      const QString text = QString::fromStdString(texts[column]);
      QTableWidgetItem* item = table_->item(static_cast<int>(row), static_cast<int>(column));
      // Rows that were just added have no items yet; setItem() gives the new item to the table,
      // which deletes it. Existing items are changed only when their text differs, which avoids
      // needless change signals and repaints.
      if (item == nullptr) {
        table_->setItem(static_cast<int>(row), static_cast<int>(column), new QTableWidgetItem(text));
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
  // A command that is no longer among the rows read has no row, and the selection is cleared
  // instead of passing to a neighbour.
  const std::optional<size_t> row = selected ? model_.RowOf(*selected) : std::nullopt;
  if (row) {
    table_->selectRow(static_cast<int>(*row));
  } else {
    table_->clearSelection();
  }
  // Needed even when the same row stays selected: that sends no selection signal, yet the
  // command's state may have changed with this read.
  UpdateCancelButton();
}

void CommandListDialog::UpdateCancelButton() {
  const std::optional<size_t> row = SelectedRow();
  cancel_->setEnabled(row && model_.CanCancel(*row));
}

void CommandListDialog::CancelSelected() {
  const std::optional<size_t> row = SelectedRow();
  if (!row) return;
  // Taken before any refresh, because Refresh() replaces the model and the same row may then
  // belong to another command.
  const int64_t id = model_.IdAt(*row);
  try {
    // The button reflects the last read, which can be about a second old, so the move names the
    // queued state it expects and fails if the command has left it.
    if (!commands_.Move(id, CommandState::kQueued, CommandState::kCancelled, std::time(nullptr))) {
      // It went out or expired meanwhile: the refreshed row shows what became of it.
      Refresh();
      // Read again by id, since the command may have dropped out of the listed rows; one that is
      // not found at all is reported as gone.
      const std::optional<StoredCommand> now = commands_.Find(id);
      notices_.ShowMessage(QStringLiteral("The command was not cancelled: it is %1 already.")
                               .arg(QString::fromLatin1(now ? CommandStateText(now->state) : "gone")),
                           windowTitle());
      return;
    }
  } catch (const std::exception& error) {
    notices_.ShowMessage(QStringLiteral("The command was not cancelled: the database refused it (%1). "
                                        "Check the database (Database menu) and cancel it again.")
                             .arg(QString::fromStdString(error.what())),
                         windowTitle());
    return;
  }
  // Shows the cancelled state right away, without waiting for the timer, and disables the button
  // if the command can no longer be cancelled.
  Refresh();
}

}  // namespace norvane::app

// "GPRS Commands" opened from the main window's GPRS menu over the real SQLite
// store: stored commands are listed with their states, a queued one is
// cancelled, and a command another process moved on meanwhile is not.
#include <ctime>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/commands/command_list_dialog.h"
#include "app/gprs_tool_pane.h"
#include "store/command_table.h"
#include "store/database_status.h"
#include "tests/app/desktop_fixture.h"

namespace norvane::test {
namespace {

// Opens the dialog through the real main window and reads its table as text. Tests write to the
// window's own command table, so the dialog shows what they stored.
class CommandListDialogTest : public DesktopFixture {
 protected:
  // Opens the dialog the way the operator does, with the tracker of `imei` selected in the tree (none when empty).
  app::CommandListDialog* OpenFromMenu(const std::string& imei) {
    QTreeWidget* tree = window_->gprsTool().tree();
    // Starting from no selection lets an empty `imei` end the loop below before it picks a
    // tracker.
    tree->setCurrentItem(nullptr);
    // Tries the top-level items one by one until the pane reports the wanted IMEI. If none does,
    // the loop stops at the last item and the check below fails.
    for (int i = 0; i < tree->topLevelItemCount() && window_->gprsTool().SelectedImei() != imei; ++i)
      tree->setCurrentItem(tree->topLevelItem(i));
    EXPECT_EQ(window_->gprsTool().SelectedImei(), imei);
    for (QAction* action : window_->toolbarCommands())
      if (action->text() == "GPRS Commands...") action->trigger();
    auto* dialog = window_->findChild<app::CommandListDialog*>();
    // An ASSERT can't be used in a function that returns a value, so callers check the pointer
    // themselves before using it.
    EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
    return dialog;
  }

  static QString Cell(app::CommandListDialog& dialog, int row, int column) {
    const QTableWidgetItem* item = dialog.table()->item(row, column);
    // A cell without an item reads as empty text, so a wrong row or column fails a comparison
    // instead of crashing.
    return item ? item->text() : QString();
  }

  CommandTable& commands() { return window_->gprs().commands(); }
  // Taken once per test, so the time stored with a sent command is the very one the Sent column is
  // compared with.
  const int64_t now_ = std::time(nullptr);
};

// Positions in the dialog's table, which must follow its column order. Column 5 is not read by
// these tests.
constexpr int kIdColumn = 0;
constexpr int kTrackerColumn = 1;
constexpr int kCommandColumn = 2;
constexpr int kStateColumn = 3;
constexpr int kOriginColumn = 4;
constexpr int kSentColumn = 6;

TEST_F(CommandListDialogTest, ListsTheSelectedTrackersCommandsAndCancelsOnlyAQueuedOne) {
  const StoredCommand sent = commands().Add(kCarImei, "$0,358899001234567!", 0, "desktop", 3600, now_);
  // Move names the state it expects to leave as well as the new one. The test needs this step to
  // succeed, or there would be no sent command to refuse cancelling.
  ASSERT_TRUE(commands().Move(sent.id, CommandState::kQueued, CommandState::kSent, now_));
  const StoredCommand queued = commands().Add(kCarImei, "$1,358899001234567,600!", 1, "cli", 3600, now_);
  // Belongs to the other tracker: it must stay out of the filtered list and appear once the filter
  // is lifted.
  const StoredCommand bikes = commands().Add(kBikeImei, "$0,358899001234568!", 0, "desktop", 3600, now_);

  app::CommandListDialog* dialog = OpenFromMenu(kCarImei);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "GPRS Commands");
  EXPECT_EQ(dialog->trackerFilter()->currentText(), "Car1");
  // Three commands are stored, but only the two of Car1 pass the filter.
  ASSERT_EQ(dialog->table()->rowCount(), 2);
  EXPECT_EQ(Cell(*dialog, 0, kIdColumn), QString::number(queued.id));  // newest first
  EXPECT_EQ(Cell(*dialog, 0, kTrackerColumn), "Car1");
  EXPECT_EQ(Cell(*dialog, 0, kCommandColumn), "$1,358899001234567,600!");
  EXPECT_EQ(Cell(*dialog, 0, kStateColumn), "queued");
  EXPECT_EQ(Cell(*dialog, 0, kOriginColumn), "cli");
  EXPECT_EQ(Cell(*dialog, 0, kSentColumn), "");
  EXPECT_EQ(Cell(*dialog, 1, kIdColumn), QString::number(sent.id));
  EXPECT_EQ(Cell(*dialog, 1, kStateColumn), "sent");
  EXPECT_EQ(Cell(*dialog, 1, kSentColumn).toStdString(), LocalTimeText(now_));

  QPushButton* cancel = dialog->cancelButton();
  EXPECT_FALSE(cancel->isEnabled());  // nothing selected
  dialog->table()->selectRow(1);
  // Row 1 is the sent command, so selecting it must leave the button disabled.
  EXPECT_FALSE(cancel->isEnabled());
  dialog->table()->selectRow(0);
  // Has to hold before the click, because click() does nothing on a disabled button.
  ASSERT_TRUE(cancel->isEnabled());
  cancel->click();
  EXPECT_EQ(Cell(*dialog, 0, kStateColumn), "cancelled");
  EXPECT_FALSE(cancel->isEnabled());  // the same command stays selected
  // The table on screen could change without the store, so the stored state of both commands is
  // checked too.
  EXPECT_EQ(commands().Find(queued.id)->state, CommandState::kCancelled);
  EXPECT_EQ(commands().Find(sent.id)->state, CommandState::kSent);
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join('\n').toStdString();

  dialog->trackerFilter()->setCurrentText("All trackers");
  ASSERT_EQ(dialog->table()->rowCount(), 3);
  // The bike's command was added last, so with newest first it takes row 0.
  EXPECT_EQ(Cell(*dialog, 0, kTrackerColumn), "Bike");
  // Another process delivers it: the list follows on its own.
  ASSERT_TRUE(commands().Move(bikes.id, CommandState::kQueued, CommandState::kSent, now_));
  // qWaitFor keeps the event loop running, which lets the dialog refresh itself while the test
  // waits.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(*dialog, 0, kStateColumn) == "sent"; }, kWaitMs));
  dialog->closeButton()->click();
  // A null result means the dialog object is gone and not merely hidden. It may be deleted only
  // after control returns to the event loop, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->findChild<app::CommandListDialog*>() == nullptr; }, kWaitMs));
}

TEST_F(CommandListDialogTest, ACommandSentMeanwhileIsNotCancelledAndShowsItsState) {
  const StoredCommand command = commands().Add(kBikeImei, "$0,358899001234568!", 0, "desktop", 3600, now_);
  app::CommandListDialog* dialog = OpenFromMenu("");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->trackerFilter()->currentText(), "All trackers");
  ASSERT_EQ(dialog->table()->rowCount(), 1);
  dialog->table()->selectRow(0);
  ASSERT_TRUE(dialog->cancelButton()->isEnabled());
  // Changes the store behind the dialog's back: the list still says queued and the button is still
  // enabled when it is clicked.
  ASSERT_TRUE(commands().Move(command.id, CommandState::kQueued, CommandState::kSent, now_));
  dialog->cancelButton()->click();  // before the list's next reading
  // Cancelling must depend on the state in the store at the time of the click, not on the one
  // displayed, or a sent command would be marked cancelled.
  EXPECT_EQ(commands().Find(command.id)->state, CommandState::kSent);
  // Checked without waiting, so the click itself has to bring the row up to date.
  EXPECT_EQ(Cell(*dialog, 0, kStateColumn), "sent");
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  ASSERT_EQ(notices_.messages.size(), 1);
  EXPECT_EQ(notices_.messages.front(), "The command was not cancelled: it is sent already.");
  dialog->close();
}

}  // namespace
}  // namespace norvane::test

// The command work inside the main window: a right click on a tracker in the
// tracker tree opens that tracker's menu, and "Send Command by Skype" opens
// the send-command dialog; both over the real window and SQLite store.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "app/gprs_tool_pane.h"
#include "tests/app/desktop_fixture.h"

namespace norvane::app {
namespace {

class MainWindowCommandsTest : public test::DesktopFixture {
 protected:
  // Runs `inspect` on the first popup or modal window that opens, then closes it.
  void OnNextWindow(std::function<void(QWidget&)> inspect) {
    auto* poll = new QTimer(window_.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
      QWidget* open = QApplication::activePopupWidget();
      if (open == nullptr) open = QApplication::activeModalWidget();
      if (open == nullptr) return;
      poll->stop();
      inspect(*open);
      open->close();
      poll->deleteLater();
    });
    poll->start();
  }
};

TEST_F(MainWindowCommandsTest, RightClickOnATrackerOpensItsMenu) {
  QTreeWidget* tree = window_->gprsTool().tree();
  ASSERT_GE(tree->topLevelItemCount(), 2);
  const struct {
    int item;
    QStringList entries;
  } cases[] = {
      {0, {"Connect Tracker(Skype)", "Send GPRS Command", "Send Command(Skype)", "Edit Tracker", "Delete Tracker",
           "Setup Tracker(Skype)"}},
      {1, {"Connect Tracker(Skype)", "Send GPRS Command", "Edit Tracker", "Delete Tracker"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    QStringList shown;
    OnNextWindow([&shown](QWidget& open) {
      if (auto* menu = qobject_cast<QMenu*>(&open)) {
        for (QAction* action : menu->actions()) shown << action->text();
      }
    });
    QTreeWidgetItem* item = tree->topLevelItem(c.item);
    emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
    EXPECT_EQ(shown, c.entries);
  }
}

TEST_F(MainWindowCommandsTest, SendCommandBySkypeOpensTheDialogWithEveryTracker) {
  QString title;
  OnNextWindow([&title](QWidget& open) { title = open.windowTitle(); });
  QAction* send = nullptr;
  for (QAction* action : window_->findChildren<QAction*>()) {
    if (action->text() == "Send Command by Skype") send = action;
  }
  ASSERT_NE(send, nullptr);
  send->trigger();
  EXPECT_EQ(title, "Send Command via Skype");
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join('|').toStdString();
}

}  // namespace
}  // namespace norvane::app

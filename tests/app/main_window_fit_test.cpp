// The main window on screens from 1024x700 to full HD: the map keeps most of
// the room, the lists show their rows and whole headings, every pane comes
// back through the View menu, the sizes the user gave survive a restart, and
// the commands carry the icon theme's icons.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

#include "app/gprs_tool_pane.h"
#include "app/map_view.h"
#include "app/message_box_notices.h"
#include "app/output_pane.h"
#include "app/plain_text_widgets.h"
#include "app/window_layout.h"
#include "tests/app/desktop_fixture.h"

namespace norvane::test {
namespace {

// The offscreen platform's font is smaller than a desktop's: the window starts in a desktop's size.
constexpr int kDesktopFontPoints = 10;

// Each test gets the same font size and an empty saved layout, whatever ran before it in the
// process.
class MainWindowFitTest : public DesktopFixture {
 protected:
  // The font and the stored layout are settled before the base SetUp runs, so nothing it builds
  // can measure itself with the small font or pick up sizes that the restart test saved.
  void SetUp() override {
    QFont desktop = original_;
    desktop.setPointSize(kDesktopFontPoints);
    QApplication::setFont(desktop);
    // A first start: QSettings keeps the folder of its first use, so an earlier test's layout would be found.
    QSettings(QString::fromLatin1(app::kQtSettingsCompany), QString::fromLatin1(app::kQtSettingsApplication))
        .remove(QString::fromLatin1(app::kQtSettingsSection));
    DesktopFixture::SetUp();
  }
  // The order is the reverse of SetUp: the base cleans up under the font the test ran with, then
  // the old font returns, so later tests in this process don't inherit 10 points.
  void TearDown() override {
    DesktopFixture::TearDown();
    QApplication::setFont(original_);
  }

 private:
  // Initialised when the fixture object is constructed, which GoogleTest does before SetUp, so it
  // holds the font from before the change.
  QFont original_ = QApplication::font();
};

// Two trackers with their IMEI, phone and model lines: the whole tree of the fixture.
constexpr int kTrackerListRows = 8;

// One layout pass can post requests for another, so three rounds run. The null receiver delivers
// pending layout requests to every widget, not to one window only.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

// Gives null when no dock has that object name. The View menu test asserts on it, the restart test
// uses the result directly.
QDockWidget* Pane(app::MainWindow& window, const char* objectName) {
  return window.findChild<QDockWidget*>(QString::fromLatin1(objectName));
}

QList<QTableView*> DataGrids(app::MainWindow& window) {
  return {window.output().liveView(), window.output().queryView()};
}

// One window goes through all three sizes, so each size starts from the layout of the one before.
// At 1024x700 the map must get at least 512x350.
TEST_F(MainWindowFitTest, OnEachScreenTheMapKeepsHalfTheWidthAndTheListsShowRowsAndWholeHeadings) {
  const QSize screens[] = {{1024, 700}, {1366, 768}, {1920, 1080}};
  for (const QSize& screen : screens) {
    SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
    window_->resize(screen);
    app::FitDocksToWindow(*window_);
    Settle();
    EXPECT_EQ(window_->size(), screen);  // the panes' minimums fit the smallest screen
    EXPECT_GE(window_->map().width(), screen.width() / 2);
    EXPECT_GE(window_->map().height(), screen.height() / 2);

    QTreeWidget* tree = window_->gprsTool().tree();
    // Rows are measured in the current font instead of a fixed pixel height: with rows of 20
    // pixels the viewport needs 160.
    const int rowHeight = tree->visualItemRect(tree->topLevelItem(0)).height();
    // A height of zero would let the next check pass for a list of any size.
    ASSERT_GT(rowHeight, 0);
    EXPECT_GE(tree->viewport()->height(), kTrackerListRows * rowHeight);

    for (QTableView* grid : DataGrids(*window_)) {
      SCOPED_TRACE(grid->objectName().toStdString());
      QHeaderView* header = grid->horizontalHeader();
      EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
      for (int column = 0; column < header->count(); ++column) {
        const QString heading = grid->model()->headerData(column, Qt::Horizontal).toString();
        // The hint includes the style's margins. The next check measures the bare text, so a
        // heading is not cut off even if the hint came out too small.
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << heading.toStdString();
        EXPECT_GT(header->sectionSize(column), header->fontMetrics().horizontalAdvance(heading)) << heading.toStdString();
      }
    }
  }
}

TEST_F(MainWindowFitTest, TheViewMenuHidesAndShowsEachPane) {
  QMenu* view = nullptr;
  // The menu is found by its text with the access key in it, while the pane entries below are
  // compared without one.
  for (QAction* menu : window_->menuBar()->actions())
    if (menu->text() == "&View") view = menu->menu();
  ASSERT_NE(view, nullptr);
  const struct {
    const char* text;
    const char* pane;
  } toggles[] = {{"GPRS Tool", "GprsToolPane"}, {"Query Tool", "QueryToolPane"}, {"Output", "OutputPane"}};
  for (const auto& toggle : toggles) {
    SCOPED_TRACE(toggle.text);
    QAction* action = nullptr;
    for (QAction* entry : view->actions())
      if (entry->text() == toggle.text) action = entry;
    ASSERT_NE(action, nullptr);
    QDockWidget* pane = Pane(*window_, toggle.pane);
    ASSERT_NE(pane, nullptr);
    // The toggling below relies on each pane starting visible. The tick must then follow the pane
    // both ways, or the menu would show a state the window is not in.
    EXPECT_TRUE(action->isChecked());
    action->trigger();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(action->isChecked());
    action->trigger();
    EXPECT_TRUE(pane->isVisible());
  }
}

TEST_F(MainWindowFitTest, PaneSizesAndColumnWidthsSurviveARestart) {
  // The spy must exist before the map reports its start, because wait() only counts signals that
  // arrive while it runs.
  QSignalSpy started(&window_->map(), &app::MapView::mapStarted);
  ASSERT_TRUE(started.wait(kWaitMs));
  window_->resize(1366, 768);
  Settle();
  QDockWidget* left = Pane(*window_, "GprsToolPane");
  QDockWidget* bottom = Pane(*window_, "OutputPane");
  // The added 40 and 30 pixels move the panes off their starting sizes. With unchanged sizes a
  // restart that restored nothing would pass too.
  const int leftWidth = left->width() + 40;
  const int bottomHeight = bottom->height() + 30;
  window_->resizeDocks({left}, {leftWidth}, Qt::Horizontal);
  window_->resizeDocks({bottom}, {bottomHeight}, Qt::Vertical);
  const struct {
    int column;
    int width;
  } columns[] = {{0, 170}, {9, 45}, {13, 130}};
  for (QTableView* grid : DataGrids(*window_))
    for (const auto& column : columns) grid->setColumnWidth(column.column, column.width);
  Settle();
  // resizeDocks is a request that minimum sizes can limit, so the sizes are confirmed before
  // closing. Otherwise the comparison after the restart would be against sizes the first window
  // never had.
  ASSERT_EQ(left->width(), leftWidth);
  ASSERT_EQ(bottom->height(), bottomHeight);

  window_->close();
  // The window can stay visible for a while after close() returns, so the second window is built
  // only once the first is gone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, kWaitMs));
  // It gets the same settings, registry and log as the first window but no sizes, so the matching
  // sizes below must come from what was stored on closing.
  app::MainWindow restarted(app::MainWindowParts{settings_, registry_, log_, app::TemplateFolder(), &notices_});
  restarted.show();
  Settle();
  EXPECT_EQ(restarted.size(), QSize(1366, 768));
  EXPECT_EQ(Pane(restarted, "GprsToolPane")->width(), leftWidth);
  EXPECT_EQ(Pane(restarted, "OutputPane")->height(), bottomHeight);
  for (QTableView* grid : DataGrids(restarted)) {
    SCOPED_TRACE(grid->objectName().toStdString());
    for (const auto& column : columns) EXPECT_EQ(grid->columnWidth(column.column), column.width) << column.column;
  }
}

TEST_F(MainWindowFitTest, TheMainCommandsShowThemeIconsBesideTheirText) {
  EXPECT_FALSE(QIcon::themeName().isEmpty());
  EXPECT_EQ(window_->toolbar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  QStringList withIcon;
  // Names are collected without their access key, so the list below can use plain text. A command
  // without an icon is simply absent and fails by name.
  for (const QAction* command : window_->toolbarCommands())
    if (!command->icon().isNull()) withIcon << QString(command->text()).remove('&');
  for (const char* command : {"Basic Setup", "Exit", "Tracker Management", "Database...", "Start GPRS Service",
                              "Stop GPRS Service", "Send Command by Skype", "About Norvane..."}) {
    EXPECT_TRUE(withIcon.contains(command)) << command;
  }
  EXPECT_FALSE(window_->gprsTool().addButton()->icon().isNull());
}

TEST(MessageBoxTest, ANoticeShowsTheInformationIconAndItsWholeTitle) {
  QWidget parent;
  parent.show();
  app::MessageBoxNotices notices(&parent);
  const QString title = "Send Command via GPRS to the selected tracker";
  notices.ShowMessage("Done.", title);
  // The box is found as a child right after the call, so ShowMessage has to return while the box
  // is open. A blocking box would hold the test here.
  auto* box = parent.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
  // The text "Done." is far shorter than the title, so a box sized by its text alone would cut the
  // title off.
  EXPECT_GE(box->width(), titleFont.horizontalAdvance(title) + app::kTitleBarButtonsWidth);
  box->close();
}

}  // namespace
}  // namespace norvane::test

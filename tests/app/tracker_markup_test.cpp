// A tracker's texts are data, never markup: a tracker named "<b>x</b>" whose
// report carries HTML in every free field, received over loopback, stored,
// queried and alarmed, leaves every widget of the desktop showing those
// characters as they are.
#include <algorithm>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTextDocument>

#include "app/alarm_notices.h"
#include "app/live_intake.h"
#include "app/low_battery_window.h"
#include "app/message_box_notices.h"
#include "app/output_pane.h"
#include "app/query_controller.h"
#include "app/query_tool_pane.h"
#include "app/tracker_management_dialog.h"
#include "protocol/position_report.h"
#include "tests/app/desktop_fixture.h"
#include "tests/gprs/fake_tracker.h"

namespace norvane::test {
namespace {

using TrackerMarkupTest = DesktopFixture;

constexpr const char* kMarkupImei = "358899001234569";
constexpr const char* kName = "<b>x</b>";
constexpr const char* kPhone = "<i>5</i>";
constexpr const char* kAltitude = "<h1 style=\"color:red\">ALT</h1>";
constexpr const char* kDirection = "<img src=x>";
constexpr const char* kSatellites = "<a href=\"x\">9</a>";
constexpr const char* kStatus = "<u>s</u>";
const QStringList kMarkup = {kName, kPhone, kAltitude, kDirection, kSatellites, kStatus};

std::string MarkupReport(int kind) {
  return std::string("$") + kMarkupImei + "," + std::to_string(kind) + ",3,270608,040912,E12130.1234,N2501.0000," +
         kAltitude + ",10," + kDirection + "," + kSatellites + "," + kStatus + "!";
}

bool HoldsMarkup(const QString& text) {
  return std::any_of(kMarkup.begin(), kMarkup.end(), [&](const QString& m) { return text.contains(m); });
}

// How Qt decides for a label: rich when asked, or on AutoText when the text looks like markup.
bool DrawnAsMarkup(const QLabel& label) {
  return label.textFormat() != Qt::PlainText &&
         (label.textFormat() != Qt::AutoText || Qt::mightBeRichText(label.text()));
}

// Every text shown literally by any widget of the program, after checking that
// none of them is drawn as markup.
QStringList LiteralTexts() {
  QStringList shown;
  for (QWidget* widget : QApplication::allWidgets()) {
    const QString where = QString::fromLatin1(widget->metaObject()->className()) + ' ' + widget->objectName();
    EXPECT_FALSE(HoldsMarkup(widget->toolTip())) << where.toStdString() << ": " << widget->toolTip().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_FALSE(DrawnAsMarkup(*label)) << where.toStdString() << ": " << label->text().toStdString();
      shown << label->text();
    }
    // A header draws the headings of its view, not the view's items.
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
    std::vector<QModelIndex> pending = {QModelIndex()};
    while (!pending.empty()) {
      const QModelIndex parent = pending.back();
      pending.pop_back();
      const QAbstractItemModel& model = *view->model();
      for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
          const QModelIndex index = model.index(row, column, parent);
          // Qt's own delegates draw the display text as it is; one of the program's could draw HTML.
          const QAbstractItemDelegate* drawer = view->itemDelegateForIndex(index);
          const char* delegate = drawer ? drawer->metaObject()->className() : "none";
          EXPECT_FALSE(QByteArray(delegate).startsWith("norvane::")) << where.toStdString() << ": " << delegate;
          const QString tip = index.data(Qt::ToolTipRole).toString();
          EXPECT_FALSE(HoldsMarkup(tip)) << where.toStdString() << ": " << tip.toStdString();
          shown << index.data(Qt::DisplayRole).toString();
          if (column == 0) pending.push_back(index);
        }
      }
    }
  }
  return shown;
}

TEST_F(TrackerMarkupTest, EveryPaneShowsTheTrackersMarkupAsLiteralText) {
  TrackerRecord marked;
  marked.name = kName;
  marked.prefix = "+886";
  marked.phone = kPhone;
  marked.imei = kMarkupImei;
  marked.icon = 3;
  ASSERT_TRUE(registry_.Add(marked).ok);
  registry_.Load();
  window_->RefreshTrackerViews(false);

  // A regular report, a geofence alarm and a low-battery alarm.
  FakeTracker tracker(StartService());
  for (const int kind : {kReportRegular2, kReportGeofenceAlarm, kReportLowBattery}) {
    tracker.Send(MarkupReport(kind));
    ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->intake().shownCount() == 3; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->alarms().LowBatteryWindows().size() == 1; }, kWaitMs));

  // The same reports as a query result, once the database has them.
  app::QueryToolPane& pane = window_->queryTool();
  pane.typeBox()->setCurrentIndex(1);  // "Local Time": arrival times
  pane.startEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
  pane.endEdit()->setDateTime(QDateTime::currentDateTime().addSecs(3600));
  pane.trackerBox()->setCurrentText(kName);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    window_->query().Find();
    return window_->output().queryModel().rowCount() == 3;
  }, kWaitMs));

  // The tracker list of the management dialog, and a message box naming the tracker.
  app::TrackerManagementDialog management(registry_, [](const TrackerRecord&) { return std::nullopt; }, notices_);
  app::MessageBoxNotices boxes(window_.get());
  boxes.ShowMessage(QStringLiteral("Delete Tracker  ") + kName, QStringLiteral("Norvane"));

  const QStringList shown = LiteralTexts();
  for (const QString& markup : kMarkup) {
    EXPECT_TRUE(shown.contains(markup)) << markup.toStdString() << " is not shown as it is anywhere";
  }
  for (const QString& expected : {QString(kName) + "(KV-310)", QString("Delete Tracker  ") + kName}) {
    EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
  }
  EXPECT_EQ(window_->alarms().LowBatteryWindows().front()->trackerText(), kName);
}

}  // namespace
}  // namespace norvane::test

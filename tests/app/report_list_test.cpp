// The result lists: column layout, column texts, newest-first live
// rows with removal by id, and the log's line limit.
#include <gtest/gtest.h>

#include <QListWidget>

#include "app/output_pane.h"
#include "app/report_list_model.h"

namespace norvane::app {
namespace {

TEST(ReportListTest, ColumnLayoutGivesHeadingsAndWidthsInOrder) {
  // The layout is a text of "heading,width" pairs separated by semicolons. The padded example
  // below shows that spaces around headings and widths are dropped.
  const auto columns = ParseColumnSpec(kReportColumnSpec);
  ASSERT_EQ(columns.size(), 14u);
  EXPECT_EQ(columns[0].heading, "Name");
  EXPECT_EQ(columns[0].widthPx, 100);
  EXPECT_EQ(columns[9].heading, "gps_altitude(M)");
  EXPECT_EQ(columns[9].widthPx, 60);
  EXPECT_EQ(columns[13].heading, "HDOP");
  const auto padded = ParseColumnSpec("User, 110; Country,80");
  ASSERT_EQ(padded.size(), 2u);
  EXPECT_EQ(padded[0].widthPx, 110);
  EXPECT_EQ(padded[1].heading, "Country");
}

TEST(ReportListTest, ColumnsShowTheReportFieldsInTheirGridOrder) {
  PositionReport r;
  r.trackerName = "Car1";
  r.trackerPhone = "0912";
  r.receiveDate = "2008/06/27";
  r.receiveTime = "12:00:01";
  r.latitude = "25.04167";
  r.longitude = "121.50206";
  r.gpsDate = "2008/06/27";
  r.gpsTime = "04:09:12";
  r.gpsStatus = "GPS 3D Fix";
  r.altitude = "12";
  r.speed = "18.50";
  r.direction = "90";
  r.satellites = "7";
  r.messageStatus = "1.2";
  const char* expected[] = {"Car1", "0912", "2008/06/27", "12:00:01", "25.04167", "121.50206", "2008/06/27",
                            "04:09:12", "GPS 3D Fix", "12", "18.50", "90", "7", "1.2"};
  for (int column = 0; column < 14; ++column) EXPECT_EQ(ReportColumnText(r, column), expected[column]) << column;
  // The columns are numbered 0 to 13; the first number past the end gives empty text instead of
  // failing.
  EXPECT_EQ(ReportColumnText(r, 14), "");
}

TEST(ReportListTest, LiveRowsAreNewestFirstAndRemovedById) {
  ReportListModel model;
  PositionReport r;
  std::vector<ReportListModel::RowId> ids;
  for (const char* name : {"a", "b", "c"}) {
    // The same report object is reused for all three rows. The model must therefore keep its own
    // copy, or the rows would all read "c".
    r.trackerName = name;
    ids.push_back(model.Prepend(r));
  }
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "c");
  // Ids stay with their report while row numbers shift: the first id belongs to "a", by now in the
  // bottom row. Removing it twice returns false the second time and leaves "c" and "b".
  EXPECT_TRUE(model.RemoveId(ids[0]));
  EXPECT_FALSE(model.RemoveId(ids[0]));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.ReportAt(1).trackerName, "b");
}

TEST(ReportListTest, LogKeepsAtMost201LinesNewestFirst) {
  OutputPane pane;
  for (int i = 0; i < 250; ++i) pane.AddLogLine(QString::number(i));
  EXPECT_EQ(pane.log()->count(), 201);
  EXPECT_EQ(pane.log()->item(0)->text(), "249");
  EXPECT_EQ(pane.tabText(0), "GPRS Data");
  EXPECT_EQ(pane.tabText(1), "GPRS Log");
  EXPECT_EQ(pane.tabText(2), "Query Result");
}

}  // namespace
}  // namespace norvane::app

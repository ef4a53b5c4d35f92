// Paging of a query result: counters and button states.
#include "store/query_pages.h"

#include <gtest/gtest.h>

namespace norvane::test {
namespace {

// Checks how a result is cut into pages of 200 rows and how the counters and both buttons follow
// the current page. Filled appends the rows, then calls Finish and then ShowPage(0), so the tests
// start on the first page and move from there with NextPage and PrevPage.
QueryPages Filled(int rows) {
  QueryPages pages;
  for (int i = 0; i < rows; ++i) {
    PositionReport report;
    report.messageStatus = std::to_string(i);
    pages.Append(report);
  }
  pages.Finish();
  pages.ShowPage(0);
  return pages;
}

TEST(QueryPagesTest, WalkingThroughThePages) {
  QueryPages pages = Filled(401);
  ASSERT_EQ(pages.pageCount(), 3u);
  // Each step starts where the one before ended, so their order matters. 401 rows make pages of
  // 200, 200 and 1; a move past either end returns false and changes nothing.
  struct Step {
    bool (QueryPages::*move)();
    bool moved;
    const char* number;
    const char* records;
    bool prev;
    bool next;
  } steps[] = {
      {&QueryPages::NextPage, true, "2/3", "200", true, true},
      {&QueryPages::NextPage, true, "3/3", "1", true, false},
      {&QueryPages::NextPage, false, "3/3", "1", true, false},
      {&QueryPages::PrevPage, true, "2/3", "200", true, true},
      {&QueryPages::PrevPage, true, "1/3", "200", false, true},
      {&QueryPages::PrevPage, false, "1/3", "200", false, true},
  };
  EXPECT_EQ(pages.TotalRecordsText(), "401");
  for (const Step& step : steps) {
    EXPECT_EQ((pages.*step.move)(), step.moved);
    EXPECT_EQ(pages.PageNumberText(), step.number);
    EXPECT_EQ(pages.PageRecordsText(), step.records);
    EXPECT_EQ(pages.PrevEnabled(), step.prev);
    EXPECT_EQ(pages.NextEnabled(), step.next);
  }
  EXPECT_EQ(pages.pages()[2][0].messageStatus, "400");
}

TEST(QueryPagesTest, SinglePageDisablesBothButtons) {
  QueryPages pages = Filled(5);
  EXPECT_EQ(pages.PageNumberText(), "1/1");
  EXPECT_FALSE(pages.PrevEnabled());
  EXPECT_FALSE(pages.NextEnabled());
}

TEST(QueryPagesTest, ClearEmptiesEverything) {
  QueryPages pages = Filled(250);
  pages.Clear();
  EXPECT_EQ(pages.pageCount(), 0u);
  EXPECT_EQ(pages.totalRecords(), 0u);
  // With no pages left even page 0 is refused, and CurrentPage must still be callable.
  EXPECT_FALSE(pages.ShowPage(0));
  EXPECT_TRUE(pages.CurrentPage().empty());
}

}  // namespace
}  // namespace norvane::test

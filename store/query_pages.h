#pragma once
// The query result: pages of at most 200 reports, the current page, the
// counters and the paging buttons' states that the desktop only shows.
//
// Thread contract: owned by one thread (the main window's, or the CLI's).
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/position_report.h"

namespace norvane {

inline constexpr size_t kQueryPageSize = 200;

class QueryPages {
 public:
  using Page = std::vector<PositionReport>;

  // Empties the result (no pages, 0 rows).
  void Clear();
  // Adds a fetched row to the page being filled.
  void Append(PositionReport report);
  // Closes the last page, even when empty, so a result always has a page and a
  // row count that is a multiple of 200 ends with an empty page.
  void Finish();

  const std::vector<Page>& pages() const { return pages_; }
  size_t totalRecords() const { return totalRecords_; }
  size_t pageCount() const { return pages_.size(); }

  // Makes page `index` current; false (nothing shown) outside the pages.
  bool ShowPage(int index);
  bool PrevPage() { return ShowPage(currentPage_ - 1); }
  bool NextPage() { return ShowPage(currentPage_ + 1); }
  int currentPage() const { return currentPage_; }
  const Page& CurrentPage() const;

  // Counter texts of the shown page: "%d", "%d/%d", "%d".
  std::string TotalRecordsText() const;
  std::string PageNumberText() const;
  std::string PageRecordsText() const;
  bool PrevEnabled() const;
  bool NextEnabled() const;

 private:
  std::vector<Page> pages_;
  Page filling_;
  size_t totalRecords_ = 0;
  int currentPage_ = -1;
};

}  // namespace norvane

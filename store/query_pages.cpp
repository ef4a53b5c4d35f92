/*
 * Splits appended reports into pages of kQueryPageSize and tracks the page shown. A result is
 * built by Clear, one Append per row, then Finish; no page is current until ShowPage succeeds.
 */
#include "store/query_pages.h"

#include <utility>

namespace norvane {

void QueryPages::Clear() {
  pages_.clear();
  filling_.clear();
  totalRecords_ = 0;
  currentPage_ = -1;
}

void QueryPages::Append(PositionReport report) {
  ++totalRecords_;
  filling_.push_back(std::move(report));
  if (filling_.size() == kQueryPageSize) {
    pages_.push_back(std::move(filling_));
    // A moved-from vector has unspecified contents, so it is cleared before reuse.
    filling_.clear();
  }
}

void QueryPages::Finish() {
  // 450 rows end as pages of 200, 200 and 50.
  pages_.push_back(std::move(filling_));
  filling_.clear();
}

bool QueryPages::ShowPage(int index) {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return false;
  currentPage_ = index;
  return true;
}

const QueryPages::Page& QueryPages::CurrentPage() const {
  static const Page kNoPage;
  if (currentPage_ < 0 || static_cast<size_t>(currentPage_) >= pages_.size()) return kNoPage;
  return pages_[static_cast<size_t>(currentPage_)];
}

std::string QueryPages::TotalRecordsText() const { return std::to_string(totalRecords_); }

std::string QueryPages::PageNumberText() const {
  // Pages count from 1 here, so a cleared result reads "0/0".
  return std::to_string(currentPage_ + 1) + "/" + std::to_string(pages_.size());
}

std::string QueryPages::PageRecordsText() const { return std::to_string(CurrentPage().size()); }

bool QueryPages::PrevEnabled() const { return currentPage_ > 0; }

bool QueryPages::NextEnabled() const {
  return currentPage_ >= 0 && static_cast<size_t>(currentPage_) + 1 < pages_.size();
}

}  // namespace norvane

#pragma once
// A query result as the KML export reads it: pages of position reports in
// query order. The export walks the pages in place and copies none of them.
//
// Thread contract: read by one thread at a time; the pages must not change while read.
#include <cstddef>
#include <vector>

#include "protocol/position_report.h"

namespace norvane {

class ReportPageSource {
 public:
  virtual ~ReportPageSource() = default;
  virtual size_t PageCount() const = 0;
  virtual const std::vector<PositionReport>& Page(size_t index) const = 0;
};

// The plain page list (a vector of pages) as a page source.
class PageListSource : public ReportPageSource {
 public:
  explicit PageListSource(const std::vector<std::vector<PositionReport>>& pages) : pages_(pages) {}
  size_t PageCount() const override { return pages_.size(); }
  const std::vector<PositionReport>& Page(size_t index) const override { return pages_.at(index); }

 private:
  const std::vector<std::vector<PositionReport>>& pages_;
};

}  // namespace norvane

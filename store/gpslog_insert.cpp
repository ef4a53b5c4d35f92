#include "store/gpslog_insert.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8_text.h"

namespace norvane {

namespace {
// Eight bytes a step: every text of every stored report passes here.
bool IsAscii(std::string_view text) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    seen |= word;
  }
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & 0x8080808080808080ull) == 0;
}
}  // namespace

std::string_view FitGpslogColumn(const std::string& text, size_t maxCharacters, std::string& scratch) {
  if (text.size() <= maxCharacters && IsAscii(text)) return text;
  scratch = ValidUtf8(text);
  scratch.resize(Utf8Prefix(scratch, maxCharacters).size());
  return scratch;
}

std::vector<const PositionReport*> InTrackerOrder(GpslogRows reports) {
  std::vector<const PositionReport*> rows(reports.begin(), reports.end());
  // Stable: of two copies of one report in a batch the first is stored.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PositionReport* a, const PositionReport* b) { return a->imei < b->imei; });
  return rows;
}

std::string GpslogInsertStatement(size_t rows, GpslogKey key) {
  std::string names;
  std::string row;
  for (const GpslogReportColumn& column : kGpslogReportColumns) {
    names += (names.empty() ? "" : ",") + std::string(column.name);
    row += row.empty() ? "(?" : ",?";
  }
  names += std::string(",") + kReportKeyColumn.name;
  // The ODBC statement layer binds no NULL: an empty key becomes one in the SQL.
  row += ",nullif(?,'')";
  std::string sql = "insert into gpslog (" + names + ") values ";
  for (size_t i = 0; i < rows; ++i) sql += (i ? "," : "") + row + ")";
  return sql + " on conflict (imei," + (key == GpslogKey::kInGpsIndex ? "gps_time_long," : "") +
         kReportKeyColumn.name + ") do nothing";
}

}  // namespace norvane

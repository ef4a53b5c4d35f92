#include "store/gpslog_arrays.h"

#include <iterator>
#include <optional>
#include <string_view>

#include "store/pg_array_text.h"
#include "store/report_key.h"

namespace norvane {

std::string GpslogArraysInsertStatement(GpslogResends resends) {
  std::string names;
  std::vector<std::string_view> types;
  for (const GpslogReportColumn& column : kGpslogReportColumns) {
    names += std::string(column.name) + ",";
    types.push_back(column.text ? "text" : "bigint");
  }
  names += kReportKeyColumn.name;
  types.push_back("text");
  return "insert into gpslog (" + names + ") " + PgUnnestSelect(types) +
         (resends == GpslogResends::kSkip ? " on conflict do nothing" : "");
}

std::vector<std::string> GpslogColumnArrays(GpslogRows reports) {
  std::vector<PgArrayText> columns(kGpslogValuesPerReport);
  std::string scratch;
  for (const PositionReport* report : reports) {
    for (size_t i = 0; i < std::size(kGpslogReportColumns); ++i) {
      const GpslogReportColumn& column = kGpslogReportColumns[i];
      if (column.text) columns[i].AddText(FitGpslogColumn(report->*column.text, column.maxCharacters, scratch));
      else columns[i].AddNumber(report->*column.time);
    }
    const std::optional<std::string> key = ReportKey(*report);
    if (key && !key->empty()) columns.back().AddText(*key);
    else columns.back().AddNull();
  }
  std::vector<std::string> arrays;
  arrays.reserve(columns.size());
  for (PgArrayText& column : columns) arrays.push_back(column.Take());
  return arrays;
}

}  // namespace norvane

#include "store/gpslog_arrays.h"

#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>

#include "store/report_key.h"

namespace norvane {
namespace {

// Every text element is quoted, so that commas, braces, spaces at either end
// or the word NULL stay text; inside the quotes only " and \ need escaping.
void AppendTextElement(std::string& array, std::string_view text) {
  array += '"';
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"' && text[i] != '\\') continue;
    array.append(text, plain, i - plain);
    array += '\\';
    plain = i;
  }
  array.append(text, plain);
  array += '"';
}

void AppendNumberElement(std::string& array, int64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  array.append(digits, end);
}

}  // namespace

std::string GpslogArraysInsertStatement() {
  std::string names;
  std::string arrays;
  for (const GpslogReportColumn& column : kGpslogReportColumns) {
    names += std::string(column.name) + ",";
    arrays += column.text ? "?::text[]," : "?::bigint[],";
  }
  names += kReportKeyColumn.name;
  arrays += "?::text[]";
  return "insert into gpslog (" + names + ") select * from unnest(" + arrays + ") on conflict do nothing";
}

std::vector<std::string> GpslogColumnArrays(GpslogRows reports) {
  std::vector<std::string> arrays(kGpslogValuesPerReport, "{");
  std::string scratch;
  for (const PositionReport* report : reports) {
    for (size_t i = 0; i < std::size(kGpslogReportColumns); ++i) {
      const GpslogReportColumn& column = kGpslogReportColumns[i];
      if (arrays[i].size() > 1) arrays[i] += ',';
      if (column.text) AppendTextElement(arrays[i], FitGpslogColumn(report->*column.text, column.maxCharacters, scratch));
      else AppendNumberElement(arrays[i], report->*column.time);
    }
    std::string& keys = arrays.back();
    if (keys.size() > 1) keys += ',';
    const std::optional<std::string> key = ReportKey(*report);
    if (key && !key->empty()) AppendTextElement(keys, *key);
    else keys += "NULL";
  }
  for (std::string& array : arrays) array += '}';
  return arrays;
}

}  // namespace norvane

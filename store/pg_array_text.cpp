#include "store/pg_array_text.h"

#include <charconv>
#include <iterator>
#include <utility>

namespace norvane {

void PgArrayText::BeginElement() {
  if (text_.size() > 1) text_ += ',';
}

void PgArrayText::AddText(std::string_view text) {
  BeginElement();
  // Inside the quotes only " and \ need escaping.
  text_ += '"';
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"' && text[i] != '\\') continue;
    text_.append(text, plain, i - plain);
    text_ += '\\';
    plain = i;
  }
  text_.append(text, plain);
  text_ += '"';
}

void PgArrayText::AddNumber(int64_t value) {
  BeginElement();
  char digits[24];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  text_.append(digits, end);
}

void PgArrayText::AddNull() {
  BeginElement();
  text_ += "NULL";
}

std::string PgArrayText::Take() {
  text_ += '}';
  return std::exchange(text_, "{");
}

std::string PgUnnestSelect(std::span<const std::string_view> elementTypes) {
  std::string select = "select";
  const char* separator = " ";
  for (const std::string_view type : elementTypes) {
    select.append(separator).append("unnest(?::").append(type).append("[])");
    separator = ", ";
  }
  return select;
}

}  // namespace norvane

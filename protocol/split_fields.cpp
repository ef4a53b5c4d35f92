#include "protocol/split_fields.h"

#include <algorithm>

namespace norvane {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void Trim(std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsSpace(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsSpace(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
}

}  // namespace

int SplitFields(std::string_view text, std::string_view delimiters, std::vector<std::string>& fields,
                const SplitOptions& options) {
  fields.clear();
  if (text.empty() || delimiters.empty()) return 0;
  const auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string_view::npos; };
  const auto full = [&] { return options.maxCount > 0 && fields.size() >= static_cast<size_t>(options.maxCount); };

  size_t pos = 0;
  if (!options.keepEmpty) {
    while (pos < text.size() && isDelimiter(text[pos])) ++pos;
  }
  // Takes text[pos] into `field`, honouring a backslash escape.
  const auto take = [&](std::string& field) {
    if (options.escapes && text[pos] == '\\' && pos + 1 < text.size()) ++pos;
    field += text[pos++];
  };

  bool endsOnSeparator = false;
  while (pos < text.size() && !full()) {
    endsOnSeparator = false;
    std::string field;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) field += text[pos++];
    if (options.quotes && pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size() && text[pos] != '"') take(field);
      if (pos < text.size()) ++pos;  // closing quote
      if (pos < text.size() && isDelimiter(text[pos])) {
        ++pos;
        endsOnSeparator = true;
      }
    } else {
      if (options.escapes) {
        while (pos < text.size() && !isDelimiter(text[pos])) take(field);
      } else {
        // The whole run at once: a character at a time was most of the split's cost.
        const size_t end = std::min(text.find_first_of(delimiters, pos), text.size());
        field.append(text, pos, end - pos);
        pos = end;
      }
      if (pos < text.size()) {
        ++pos;  // the delimiter
        endsOnSeparator = true;
      }
    }
    if (options.trim) Trim(field);
    if (!field.empty() || options.keepEmpty) fields.push_back(std::move(field));
  }
  if (options.keepEmpty && endsOnSeparator && pos == text.size() && !full()) fields.emplace_back();
  return static_cast<int>(fields.size());
}

}  // namespace norvane

#pragma once
// One CSV field as RFC 4180 writes it: quoted only when it holds a comma, a
// quote, CR or LF, with its quotes doubled, so any text reads back intact.
//
// Thread contract: pure function.
#include <string>
#include <string_view>

namespace norvane {

inline void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace norvane

#include "store/odbc_failure.h"

#include <string_view>

namespace norvane {
namespace {

// SQLite's result codes, which its driver gives as the native error.
constexpr int32_t kSqliteTooBig = 18;
constexpr int32_t kSqliteConstraint = 19;
constexpr int32_t kSqliteMismatch = 20;

// The statement layer writes "Sql state:=XXXXX", the connection layer "SQL state = XXXXX".
std::string SqlStateInText(const std::string& message) {
  for (std::string_view marker : {"Sql state:=", "SQL state = "}) {
    const size_t at = message.find(marker);
    if (at != std::string::npos) return message.substr(at + marker.size(), 5);
  }
  return {};
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

OdbcFailureKind ClassifyOdbcFailure(const CGOdbcEx& error) {
  if (error.kind() != CGOdbcEx::kOdbcFailure) return OdbcFailureKind::kDatabaseRefused;
  const std::string state = SqlStateOf(error);
  // Class 08 is a connection exception; 57P01..57P03 a server shutting down or
  // starting. The PostgreSQL driver also names a lost connection in its text.
  if (StartsWith(state, "08") || StartsWith(state, "57P") ||
      error.message().find("connection has been lost") != std::string::npos ||
      error.message().find("connection lost") != std::string::npos)
    return OdbcFailureKind::kConnectionLost;
  // Class 22 is a data exception (too long, bad encoding), 23 an integrity one.
  if (StartsWith(state, "22") || StartsWith(state, "23")) return OdbcFailureKind::kRowRefused;
  const int32_t code = error.code();
  if (state == "HY000" && (code == kSqliteTooBig || code == kSqliteConstraint || code == kSqliteMismatch))
    return OdbcFailureKind::kRowRefused;
  return OdbcFailureKind::kDatabaseRefused;
}

std::string SqlStateOf(const CGOdbcEx& error) {
  return error.kind() == CGOdbcEx::kOdbcFailure ? SqlStateInText(error.message()) : std::string();
}

std::string OdbcFailureLine(const CGOdbcEx& error) {
  std::string line;
  for (const char c : error.message()) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += "; ";
    } else {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  return line.empty() ? std::string(error.what()) : line;
}

}  // namespace norvane

#pragma once
// The one exception of the database layer. Every ODBC failure and every misuse
// of a statement (wrong column index, unknown column name, a column type that
// has no text form) is thrown as a CGOdbcEx by value; callers catch it by
// reference and show message() to the user.
//
// Thread contract: a plain value, safe to copy and pass between threads.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace norvane {

class CGOdbcEx : public std::runtime_error {
 public:
  enum Kind : uint8_t {
    kOdbcFailure = 0,  // code = the driver's native error, message = the formatted error text
    kMisuse = 1,       // code = one of the misuse codes below, message empty
  };
  static constexpr int32_t kUnsupportedColumnType = 1;
  static constexpr int32_t kColumnIndexOutOfRange = 2;
  static constexpr int32_t kNoSuchColumn = 3;

  CGOdbcEx(Kind kind, int32_t code, std::string message);

  Kind kind() const { return kind_; }
  int32_t code() const { return code_; }
  // The driver's error text for an ODBC failure; empty for a misuse.
  const std::string& message() const { return message_; }

 private:
  Kind kind_;
  int32_t code_;
  std::string message_;
};

}  // namespace norvane

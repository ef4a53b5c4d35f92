/*
 * Gives what() a readable text for either kind of failure, since a misuse carries only a code.
 */
#include "store/cg_odbc_ex.h"

#include <utility>

namespace norvane {
namespace {

std::string WhatText(CGOdbcEx::Kind kind, int32_t code, const std::string& message) {
  if (kind == CGOdbcEx::kOdbcFailure) return message;
  return "database statement misused (code " + std::to_string(code) + ")";
}

}  // namespace

// The base is initialized first, so WhatText reads message before it is moved away.
CGOdbcEx::CGOdbcEx(Kind kind, int32_t code, std::string message)
    : std::runtime_error(WhatText(kind, code, message)), kind_(kind), code_(code), message_(std::move(message)) {}

}  // namespace norvane

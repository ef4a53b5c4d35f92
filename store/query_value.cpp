/*
 * Runs a statement, reads its first column to the end and returns the first value, as text or
 * converted to a number.
 */
#include "store/query_value.h"

#include <memory>
#include <vector>

namespace norvane {

std::string QueryValue(OdbcConnection& connection, const std::string& sql, const SqlParams& params) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(sql, params);
  const std::vector<std::string> values = statement->FirstColumnValues();
  return values.empty() ? std::string() : values.front();
}

int64_t QueryNumber(OdbcConnection& connection, const std::string& sql, const SqlParams& params) {
  const std::string value = QueryValue(connection, sql, params);
  // std::stoll throws when the text does not begin with a number.
  return value.empty() ? 0 : std::stoll(value);
}

}  // namespace norvane

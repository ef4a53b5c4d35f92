#include "store/gpslog_imeis.h"

#include <memory>
#include <optional>

#include "store/odbc_statement.h"

namespace norvane {
namespace {

std::optional<std::string> NextImei(OdbcStatement& statement, const std::optional<std::string>& after) {
  statement.ExecutePrepared({after.value_or("")});
  std::optional<std::string> imei;
  if (statement.Bind() && statement.FetchFirst() && !statement.IsNull(0)) imei = statement.GetValue(0);
  statement.CloseResult();  // `visit` deletes rows: no read may stay open around it
  return imei;
}

}  // namespace

void ForEachLoggedImei(OdbcConnection& connection, const std::string& table,
                       const std::function<void(const std::string& imei)>& visit) {
  // >= '' for the first seek: an empty IMEI is a value like any other.
  std::unique_ptr<OdbcStatement> first = connection.CreateStatement();
  first->Prepare("select min(imei) from " + table + " where imei >= ?");
  std::unique_ptr<OdbcStatement> next = connection.CreateStatement();
  next->Prepare("select min(imei) from " + table + " where imei > ?");
  for (std::optional<std::string> imei = NextImei(*first, std::nullopt); imei; imei = NextImei(*next, imei)) {
    visit(*imei);
  }
}

}  // namespace norvane

/*
 * Runs a registry change and turns a CGOdbcEx into a refused outcome with the driver's text; other
 * exceptions pass through.
 */
#include "app/registry_change.h"

#include "store/cg_odbc_ex.h"

namespace norvane::app {

RegistryOutcome RegistryChange(const std::function<RegistryOutcome()>& change) {
  try {
    return change();
  } catch (const CGOdbcEx& error) {
    return {false, "The database did not take the change:\n" + error.message() +
                       "\nThe tracker list is as it was. Try again once the database is free."};
  }
}

}  // namespace norvane::app

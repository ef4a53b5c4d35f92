/*
 * Passes an errno value on to the platform's error text lookup.
 */
#include "gprs/gprs_exception.h"

#include "platform/system_error_text.h"

namespace norvane::gprs {

std::string GetLastErrorMessage(int error) { return SystemErrorText(error); }

}  // namespace norvane::gprs

#include "platform/system_error_text.h"

#include <cstring>

namespace norvane {

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? text : "Unknown error " + std::to_string(error);
}

}  // namespace norvane

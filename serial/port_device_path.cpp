/*
 * Builds a device path by filling in the number placeholders of a template, wherever they occur.
 */
#include "serial/port_device_path.h"

namespace norvane::serial {
namespace {

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
}

}  // namespace

std::string PortDevicePath(std::string_view deviceTemplate, unsigned port) {
  std::string path(deviceTemplate);
  ReplaceAll(path, "{port}", std::to_string(port));
  // COM3 gives index 2; port 0 stays 0, since unsigned 0 - 1 would wrap around.
  ReplaceAll(path, "{index}", std::to_string(port == 0 ? 0 : port - 1));
  return path;
}

}  // namespace norvane::serial

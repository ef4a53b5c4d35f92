/*
 * Builds folder paths from the environment and /proc without creating any folder. An empty
 * variable counts as unset, and without HOME the data and cache folders fall under /tmp.
 */
#include "platform/xdg_paths.h"

#include <cstdlib>

namespace norvane {

std::filesystem::path DataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "Norvane";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share" / "Norvane";
}

std::filesystem::path CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "Norvane";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".cache" / "Norvane";
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the working directory stands in.
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace norvane

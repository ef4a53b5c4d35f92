/*
 * Tries the candidate folders in order and returns the first that is a directory.
 */
#include "app/template_folder.h"

#include <filesystem>

#include "platform/xdg_paths.h"

namespace norvane::app {

std::string TemplateFolder() {
  const std::filesystem::path program = ProgramFolder();
  const std::filesystem::path candidates[] = {
      program / "Template",
      program.parent_path() / "share" / "norvane" / "Template",
      NORVANE_SOURCE_TEMPLATE,
  };
  // With an error code, is_directory reports a failed lookup as false instead of throwing.
  std::error_code error;
  for (const auto& folder : candidates) {
    if (std::filesystem::is_directory(folder, error)) return folder.string();
  }
  // With no match the first candidate is returned, so callers get a path that may not exist.
  return candidates[0].string();
}

}  // namespace norvane::app

#pragma once
// Where the map page templates and images are: "Template" next to the
// program, else the installed share/norvane/Template, else the source tree's.
#include <string>

namespace norvane::app {

std::string TemplateFolder();

}  // namespace norvane::app

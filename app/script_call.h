#pragma once
// One call of a map page script function: its name and its text arguments in
// the order the function takes them. The drawing code produces lists of these;
// the map bridge runs them on the page.
#include <string>
#include <vector>

namespace norvane::app {

struct ScriptCall {
  std::string name;
  std::vector<std::string> args;

  bool operator==(const ScriptCall&) const = default;
};

using ScriptCalls = std::vector<ScriptCall>;

}  // namespace norvane::app

// main() of the desktop tests: the environment Qt WebEngine needs here
// (offscreen, no sandbox as root, a private runtime folder), then one
// application for all tests of the process: the program's own, which catches
// what escapes a slot. A test that did not expect such an escape fails.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/guarded_application.h"
#include "app/icon_theme.h"
#include "app/map_scheme.h"

namespace {

void SetDefault(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  if (old == nullptr || *old == '\0') setenv(name, value.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  SetDefault("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) SetDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || !std::filesystem::is_directory(runtime)) {
    const std::string folder = "/tmp/norvane-test-runtime-" + std::to_string(geteuid());
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  norvane::app::RegisterPageSchemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  norvane::app::GuardedApplication application(argc, argv);
  norvane::app::UseInstalledIconTheme();
  application.SetFailureNotice([](const QString& text) { ADD_FAILURE() << "escaped a slot: " << text.toStdString(); });
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

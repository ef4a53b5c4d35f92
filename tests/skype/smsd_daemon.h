#pragma once
// The real gateway daemon (gammu-smsd) for a test, in the foreground as our
// child, its output in a file the test can show; stopped with SIGTERM (by
// its pid) when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace norvane::test {

class SmsdDaemon {
 public:
  SmsdDaemon(const std::filesystem::path& config, std::filesystem::path outputFile);
  ~SmsdDaemon();
  SmsdDaemon(const SmsdDaemon&) = delete;
  SmsdDaemon& operator=(const SmsdDaemon&) = delete;

  bool started() const { return pid_ > 0; }
  // What it printed so far, for failure messages.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path outputFile_;
};

}  // namespace norvane::test

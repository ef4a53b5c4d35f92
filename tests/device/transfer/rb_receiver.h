#pragma once
// A real, independent YMODEM receiver: lrzsz's `rb --ymodem` running in its
// own process on the slave side of a pseudo-terminal pair, saving into a folder.
#include <sys/types.h>

#include <filesystem>

namespace norvane::test {

class RbReceiver {
 public:
  // Starts `rb --ymodem` with stdin and stdout on the terminal `ttyPath`, working in `folder`.
  RbReceiver(const std::filesystem::path& ttyPath, const std::filesystem::path& folder);
  ~RbReceiver();  // kills the receiver if it is still running
  RbReceiver(const RbReceiver&) = delete;
  RbReceiver& operator=(const RbReceiver&) = delete;

  // Waits up to `timeoutMs` for rb to end; its exit status, or -1 when it did not end.
  int Wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
};

}  // namespace norvane::test

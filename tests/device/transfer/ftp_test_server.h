#pragma once
// A real FTP server on 127.0.0.1 for one test: pyftpdlib serving a folder to
// one account, started on a free port and stopped (by its pid) at the end.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/loopback_port.h"

namespace norvane::test {

struct FtpServerFaults {
  std::optional<int> dropAfterBytes = std::nullopt;  // end every data connection after that many bytes
  std::optional<int> bytesPerSecond = std::nullopt;  // send no faster than this
};

class FtpTestServer {
 public:
  FtpTestServer(const std::filesystem::path& root, const std::string& user, const std::string& password,
                FtpServerFaults faults = {});
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  unsigned port() const { return port_; }

 private:
  pid_t pid_ = -1;
  unsigned port_ = 0;
};

}  // namespace norvane::test

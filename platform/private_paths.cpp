#include "platform/private_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace norvane {

bool CreatePrivateFolders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return !folder.empty();
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !CreatePrivateFolders(parent)) return false;
  // The umask only takes bits away, so 0700 stays 0700. Another process may
  // have made the folder in between: that counts too.
  return ::mkdir(folder.c_str(), 0700) == 0 || std::filesystem::is_directory(folder, ec);
}

bool CreatePrivateFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == EEXIST;
}

}  // namespace norvane

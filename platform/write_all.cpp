/*
 * Calls write() from the first unwritten byte until the buffer is used up; an empty buffer
 * succeeds without a call.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace norvane {

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Nothing was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace norvane

/*
 * Open measures the file by seeking to its end, then rewinds; Read deals that length out in order,
 * counting in handedOut_. After a failed Open or a Close, Read returns kSourceEndedEarly. Opening
 * again closes the previous file and restarts the count.
 */
#include "device/transfer/file_transfer_source.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace norvane::transfer {

std::string FormatTransferStatus(uint64_t bytesSoFar, uint64_t size, int percent) {
  char text[96];
  std::snprintf(text, sizeof text, "%8llu bytes of %llu - %3d%%\r", static_cast<unsigned long long>(bytesSoFar),
                static_cast<unsigned long long>(size), percent);
  return text;
}

FileTransferSource::FileTransferSource(ProgressCallback progress, int pauseMs)
    : progress_(std::move(progress)), pauseMs_(pauseMs) {}

FileTransferSource::~FileTransferSource() { Close(); }

bool FileTransferSource::Open(const std::filesystem::path& path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    Close();
    return false;
  }
  const long end = std::ftell(file_);
  if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    Close();
    return false;
  }
  size_ = static_cast<uint64_t>(end);
  handedOut_ = 0;
  return true;
}

void FileTransferSource::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int FileTransferSource::Read(uint8_t* buffer, int capacity) {
  if (!file_) return kSourceEndedEarly;
  // handedOut_ never passes size_, so the subtraction cannot wrap; a negative capacity counts as
  // 0. A 300-byte file read with capacity 128 gives 128, 128, 44, then 0.
  const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(std::max(capacity, 0)), size_ - handedOut_);
  const size_t got = wanted == 0 ? 0 : std::fread(buffer, 1, static_cast<size_t>(wanted), file_);
  if (got < wanted) return kSourceEndedEarly;  // shrunk or unreadable since it was measured
  handedOut_ += got;

  // Reached at the end of the file too: a Read that returns 0 still pauses and reports the full
  // count again.
  if (pauseMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
  if (progress_) progress_(handedOut_, size_);
  return static_cast<int>(got);
}

}  // namespace norvane::transfer

#pragma once
// The firmware file as a transfer source: hands out the file in pieces, paces
// the transfer and reports how far it has got.
//
// Thread contract: used by the one thread that runs the transfer; the progress
// callback runs on that thread.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "device/transfer/transfer_source.h"

namespace norvane::transfer {

// Pause before each piece: the tracker's loader writes each block to flash and
// falls behind a sender that does not wait.
inline constexpr int kSourcePauseMs = 50;

// "%8d bytes of %d - %3d%%\r"
std::string FormatTransferStatus(uint64_t bytesSoFar, uint64_t size, int percent);

class FileTransferSource : public TransferSource {
 public:
  // Told after each piece how many bytes have been handed out so far.
  using ProgressCallback = std::function<void(uint64_t bytesSoFar, uint64_t size)>;

  FileTransferSource(ProgressCallback progress, int pauseMs = kSourcePauseMs);
  ~FileTransferSource() override;
  FileTransferSource(const FileTransferSource&) = delete;
  FileTransferSource& operator=(const FileTransferSource&) = delete;

  // Opens the file for binary reading and takes its size; false when it cannot.
  bool Open(const std::filesystem::path& path);
  uint64_t size() const { return size_; }
  void Close();

  // Reads the next piece; never more than the size taken at Open, so a file
  // that grows meanwhile cannot run past what the header announced.
  int Read(uint8_t* buffer, int capacity) override;

 private:
  ProgressCallback progress_;
  int pauseMs_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t handedOut_ = 0;
};

}  // namespace norvane::transfer

/*
 * Collects text in memory and writes it to the temporary file in large blocks. A non-null file_
 * means that file is still open and uncommitted, and the destructor relies on this to decide
 * whether to delete it. Commit must be the last call.
 */
#include "map/export_file.h"

#include <cctype>

namespace norvane {
namespace {

constexpr size_t kFlushThresholdBytes = 256 * 1024;
constexpr const char* kTempSuffix = ".part";

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(tail[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string OutputPathWithExtension(std::string_view chosenPath, std::string_view extension) {
  std::string path(chosenPath);
  if (!EndsWithIgnoringCase(path, extension)) path.append(extension);
  return path;
}

ExportFile::ExportFile(std::string path) : path_(std::move(path)), tempPath_(path_ + kTempSuffix) {
  file_ = std::fopen(tempPath_.c_str(), "wb");
  if (!file_) throw ExportFileError(kExportCantCreateFile);
  // Twice the threshold leaves room for the text that crosses it before the next flush.
  buffer_.reserve(kFlushThresholdBytes * 2);
}

ExportFile::~ExportFile() {
  if (file_) {
    std::fclose(file_);
    std::remove(tempPath_.c_str());
  }
}

void ExportFile::FlushIfFull() {
  if (buffer_.size() >= kFlushThresholdBytes) Flush();
}

void ExportFile::Commit() {
  Flush();
  std::FILE* file = file_;
  // Cleared before fclose, which ends the stream even when it fails, so the destructor can't close
  // it again.
  file_ = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!closed || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    std::remove(tempPath_.c_str());
    throw ExportFileError(kExportCantWriteFile);
  }
}

void ExportFile::Flush() {
  // After Commit file_ is null, so a second Commit throws here instead of writing to a closed
  // stream.
  if (!file_) throw ExportFileError(kExportCantWriteFile);
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    throw ExportFileError(kExportCantWriteFile);
  }
  buffer_.clear();
}

}  // namespace norvane

#pragma once
// What every history export (KML, GPX, CSV) does with its file: the path the
// operator chose with the format's extension added, and a buffered file that
// is written under a temporary name in the same folder and renamed into place
// only when complete, so an export that fails never leaves a partial file
// where the operator looks for it (nor replaces a good one).
//
// Thread contract: one thread at a time.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvane {

inline constexpr const char* kExportCantCreateFile = "can't create file";
inline constexpr const char* kExportCantWriteFile = "can't write file";

// The one failure of ExportFile; what() is kExportCantCreateFile or kExportCantWriteFile.
class ExportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `chosenPath` with `extension` (".kml") appended unless it already ends with it in any case.
std::string OutputPathWithExtension(std::string_view chosenPath, std::string_view extension);

class ExportFile {
 public:
  // Opens the temporary file next to `path`; throws ExportFileError(kExportCantCreateFile).
  explicit ExportFile(std::string path);
  ~ExportFile();  // without Commit() the temporary file is removed
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // Text waiting to be written: append to it, then call FlushIfFull().
  std::string& buffer() { return buffer_; }
  // Writes the buffer out once it is large; throws ExportFileError(kExportCantWriteFile).
  void FlushIfFull();
  // Flushes, closes and renames the file into place; throws ExportFileError(kExportCantWriteFile).
  void Commit();

 private:
  void Flush();

  std::string path_;
  std::string tempPath_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
};

}  // namespace norvane

#pragma once
// What the "KV-310 EPO Upload Tool" dialog holds and does, without the dialog:
// the source choice, the file path, the COM port and "Start Upload".
//
// "Start Upload" obtains an EPO file (downloaded from the update server, or
// the one the user chose) and checks it. Sending the data on to the tracker
// is not done: the tracker's side of such a transfer is not known, so the
// dialog ends with the check, as it always has.
//
// Thread contract: one thread (the dialog's); StartUpload blocks it while the
// download runs.
#include <cstdint>
#include <filesystem>
#include <string>

#include "device/transfer/epo_download.h"
#include "device/transfer/transfer_notices.h"
#include "settings/settings.h"

namespace norvane::transfer {

inline constexpr const char* kEpoDialogTitle = "KV-310 EPO Upload Tool";
inline constexpr const char* kEpoStep1Text = "Step 1 :";
inline constexpr const char* kEpoDipSwitchText = "Please switch DIP 3  to  \"ON\" ";
inline constexpr const char* kEpoStep2Text = "Step 2 : ";
inline constexpr const char* kEpoStep3Text = "Step 3 :";
inline constexpr const char* kEpoFromServerText = "From EPO Server";
inline constexpr const char* kEpoFromFileText = "From EPO File";
inline constexpr const char* kEpoStartText = "Start Upload";
inline constexpr const char* kEpoInitialStatus = "Upload Status ... ";
inline constexpr const char* kEpoFileFilter = "EPO File(*.epo)|*.epo|";

inline constexpr const char* kDownloadOkStatus = "Download file successful...";
inline constexpr const char* kDownloadErrorStatus = "Download file error!";
inline constexpr const char* kEpoFileErrorStatus = "EPO File error!";

inline constexpr int kEpoFirstComPort = 1;
inline constexpr int kEpoLastComPort = 20;

enum class EpoSource { kServer = 0, kFile = 1 };

class EpoUploadModel {
 public:
  // The COM port starts at the remembered KV-310 port ("KVPort").
  EpoUploadModel(const Settings& settings, TransferNotices& notices,
                 std::filesystem::path downloadFolder = EpoDownloadFolder());

  EpoSource source() const { return source_; }
  void setSource(EpoSource source) { source_ = source; }
  // The path edit and "Browse" are usable only for "From EPO File".
  bool pathEnabled() const { return source_ == EpoSource::kFile; }

  const std::filesystem::path& filePath() const { return filePath_; }
  void setFilePath(std::filesystem::path path) { filePath_ = std::move(path); }

  int comPort() const { return comPort_; }
  void setComPort(int port) { comPort_ = port; }

  // The operator's Cancel of the download; may be requested from another thread.
  void SetCancel(const TransferCancel* cancel) { cancel_ = cancel; }

  // Runs the steps of "Start Upload"; returns the 180-byte unit count of the
  // file that passed the check, 0 when none did.
  uint32_t StartUpload();
  // The file that passed the last StartUpload (empty when none did).
  const std::filesystem::path& checkedFile() const { return checkedFile_; }
  // Why the last download failed, for a log or the command line ("" when it did not).
  const std::string& downloadError() const { return downloadError_; }

 private:
  uint32_t Accept(const std::filesystem::path& path);

  FtpAccount account_;
  TransferNotices& notices_;
  std::filesystem::path downloadFolder_;
  EpoSource source_ = EpoSource::kServer;
  std::filesystem::path filePath_;
  int comPort_;
  std::filesystem::path checkedFile_;
  std::string downloadError_;
  const TransferCancel* cancel_ = nullptr;
};

}  // namespace norvane::transfer

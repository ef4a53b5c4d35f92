#include "device/transfer/epo_upload_model.h"

#include "device/transfer/epo_file_check.h"

namespace norvane::transfer {

EpoUploadModel::EpoUploadModel(const Settings& settings, TransferNotices& notices,
                               std::filesystem::path downloadFolder)
    : account_(FtpAccountFromSettings(settings)),
      notices_(notices),
      downloadFolder_(std::move(downloadFolder)),
      comPort_(static_cast<int>(settings.kvPort)) {}

uint32_t EpoUploadModel::Accept(const std::filesystem::path& path) {
  const uint32_t units = CheckEpoFile(path);
  if (units != 0) checkedFile_ = path;
  return units;
}

uint32_t EpoUploadModel::StartUpload() {
  checkedFile_.clear();
  downloadError_.clear();
  if (source_ == EpoSource::kFile) {
    const uint32_t units = Accept(filePath_);
    if (units == 0) notices_.Status(kEpoFileErrorStatus);
    return units;
  }
  if (!DownloadEpoFiles(account_, downloadFolder_, notices_, &downloadError_, cancel_)) {
    // A cancelled download has said so already.
    if (!cancel_ || !cancel_->requested()) notices_.Status(kDownloadErrorStatus);
    return 0;
  }
  notices_.Status(kDownloadOkStatus);
  // The 7-day file is the one a tracker takes first; the 14-day file stands in for it.
  uint32_t units = Accept(downloadFolder_ / kEpo7DayFile);
  if (units == 0) units = Accept(downloadFolder_ / kEpo14DayFile);
  if (units == 0) notices_.Status(kEpoFileErrorStatus);
  return units;
}

}  // namespace norvane::transfer

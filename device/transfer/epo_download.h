#pragma once
// Fetches the EPO files from the update server by FTP (passive, binary) into
// the download folder. Each file is written under a temporary name and only
// renamed into place once it arrived whole, so a broken download never leaves
// a file that passes the EPO check. Cancel stops the download at once,
// while connecting too, and leaves the older copies in place.
//
// Thread contract: blocks the calling thread for the whole download; notices
// are given on that thread. Any thread, one download per folder at a time.
#include <filesystem>
#include <string>

#include "device/transfer/transfer_cancel.h"
#include "device/transfer/transfer_notices.h"
#include "settings/settings.h"

namespace norvane::transfer {

inline constexpr const char* kEpo14DayFile = "MTK14.EPO";
inline constexpr const char* kEpo7DayFile = "MTK7d.EPO";

inline constexpr const char* kConnectingStatus = "Please Wait Connect to server...........";
inline constexpr const char* kDownloadingStatus = "Download file........";
inline constexpr const char* kDownloadFailMessage = "Download fail...";
inline constexpr const char* kDownloadCancelledStatus = "Download cancelled.";

inline constexpr long kFtpConnectTimeoutSec = 15;
// A transfer that moves less than 1 byte/s for this long has stalled.
inline constexpr long kFtpStallTimeoutSec = 30;

struct FtpAccount {
  std::string host;
  unsigned port = 21;
  std::string user;
  std::string password;
};

// The account of the settings "FTPHOST", "FTPPORT", "FTPUSER", "FTPPASSWORD".
FtpAccount FtpAccountFromSettings(const Settings& settings);

// DataFolder()/"Download".
std::filesystem::path EpoDownloadFolder();

// Creates `folder` when missing, then fetches "MTK14.EPO" and "MTK7d.EPO" into
// it, replacing older copies. Status texts and download progress go to
// `notices`; on failure "Download fail..." is shown and false returned, with
// the reason (never the password) in `detail` when given. When `cancel` is
// requested the download ends with the status "Download cancelled." and false.
bool DownloadEpoFiles(const FtpAccount& account, const std::filesystem::path& folder, TransferNotices& notices,
                      std::string* detail = nullptr, const TransferCancel* cancel = nullptr);

}  // namespace norvane::transfer

#include "device/transfer/epo_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/xdg_paths.h"

namespace norvane::transfer {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct ProgressTarget {
  TransferNotices* notices;
  const TransferCancel* cancel;
  std::optional<TransferMeter> meter;  // from the first report that tells the size
  int lastPercent = -1;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// libcurl calls it while connecting and waiting too, so Cancel is seen even
// on a server that sends nothing; a non-zero return aborts the transfer.
int ReportProgress(void* target, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* progress = static_cast<ProgressTarget*>(target);
  if (progress->cancel && progress->cancel->requested()) return 1;
  if (total <= 0) return 0;  // the size request, or a server that does not tell
  if (!progress->meter) progress->meter.emplace(static_cast<uint64_t>(total));
  const TransferProgress measured = progress->meter->Update(static_cast<uint64_t>(now));
  if (measured.Percent() != progress->lastPercent) {
    progress->lastPercent = measured.Percent();
    progress->notices->Progress(measured, kDownloadingStatus);
  }
  return 0;
}

// The URL is put together part by part, so that whatever the host setting
// holds stays a host name and cannot turn into a path, a user or a scheme.
std::string FileUrl(const FtpAccount& account, const char* remoteName, std::string& error) {
  CurlUrl url(curl_url());
  char* text = nullptr;
  const std::string path = std::string("/") + remoteName;
  const std::string port = std::to_string(account.port);
  if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, account.host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    error = "invalid FTP host or port \"" + account.host + "\":" + port + " (check FTPHOST and FTPPORT)";
    return {};
  }
  std::string result(text);
  curl_free(text);
  return result;
}

// Fetches one file into `target` by way of a temporary name.
bool FetchOne(CURL* curl, const FtpAccount& account, const char* remoteName, const std::filesystem::path& target,
              TransferNotices& notices, const TransferCancel* cancel, std::string& error) {
  const std::string url = FileUrl(account, remoteName, error);
  if (url.empty()) return false;
  std::filesystem::path partial = target;
  partial += ".part";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + partial.string();
    return false;
  }
  ProgressTarget progress{&notices, cancel, std::nullopt};
  char curlError[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);

  // Ask the size first: a server that ends the data connection early may
  // still report success, and only the size tells the file is short.
  // (libcurl hands the size request's header lines to the write function.)
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  CURLcode code = curl_easy_perform(curl);
  curl_off_t announced = -1;
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);

  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file.get());
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  curl_off_t received = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
  const bool flushed = std::fflush(file.get()) == 0;
  file.reset();

  std::error_code ignored;
  if (code != CURLE_OK) {
    error = std::string(remoteName) + ": " + (curlError[0] ? curlError : curl_easy_strerror(code));
  } else if (announced >= 0 && announced != received) {
    error = std::string(remoteName) + ": the server sent " + std::to_string(received) + " of " +
            std::to_string(announced) + " bytes";
  } else if (!flushed) {
    error = "cannot write " + partial.string();
  } else {
    std::error_code renameError;
    std::filesystem::rename(partial, target, renameError);
    if (!renameError) return true;
    error = "cannot replace " + target.string() + ": " + renameError.message();
  }
  std::filesystem::remove(partial, ignored);
  return false;
}

}  // namespace

FtpAccount FtpAccountFromSettings(const Settings& settings) {
  return FtpAccount{settings.ftpHost, settings.ftpPort, settings.ftpUser, settings.ftpPassword};
}

std::filesystem::path EpoDownloadFolder() { return DataFolder() / "Download"; }

bool DownloadEpoFiles(const FtpAccount& account, const std::filesystem::path& folder, TransferNotices& notices,
                      std::string* detail, const TransferCancel* cancel) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::string error;
  const auto fail = [&] {
    // The operator knows they cancelled: a status, not an alarm.
    const bool cancelled = cancel && cancel->requested();
    if (cancelled) error = kDownloadCancelledStatus;
    if (detail) *detail = error;
    if (cancelled) {
      notices.Status(kDownloadCancelledStatus);
    } else {
      notices.Message(kDownloadFailMessage);
    }
    return false;
  };

  std::error_code folderError;
  std::filesystem::create_directories(folder, folderError);
  if (folderError) {
    error = "cannot create " + folder.string() + ": " + folderError.message();
    return fail();
  }

  notices.Status(kConnectingStatus);
  CurlHandle curl(curl_easy_init());
  if (!curl) {
    error = "cannot start the FTP client";
    return fail();
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_USERNAME, account.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // a direct connection, as the update server expects
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kFtpConnectTimeoutSec);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kFtpStallTimeoutSec);
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);  // passive; PASV when EPSV is refused
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // binary
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ReportProgress);

  notices.Status(kDownloadingStatus);
  for (const char* name : {kEpo14DayFile, kEpo7DayFile}) {
    if (!FetchOne(c, account, name, folder / name, notices, cancel, error)) return fail();
  }
  return true;
}

}  // namespace norvane::transfer

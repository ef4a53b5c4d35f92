/*
 * Fills a tile's numbers into the server's URL template and downloads the result with libcurl into
 * a string. Each FetchTile call makes its own handle, and libcurl calls back during the transfer:
 * Append gathers the body and StopWhenCancelled polls the cancel flag. Either callback can end the
 * transfer, which then yields nothing rather than a partial tile.
 */
#include "map/tile_fetcher.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace norvane {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;
// A tile is tens of kilobytes; a server sending more is not sending a tile.
constexpr size_t kMaxTileBytes = 4 * 1024 * 1024;

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Returning fewer bytes than were handed in makes libcurl fail the transfer; that is how a body
// over kMaxTileBytes is cut off.
size_t Append(char* data, size_t size, size_t count, void* target) {
  auto& body = *static_cast<std::string*>(target);
  if (body.size() + size * count > kMaxTileBytes) return 0;
  body.append(data, size * count);
  return size * count;
}

// A non-zero result makes libcurl abort. A null flag means the caller cannot cancel.
int StopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel != nullptr && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

void ReplaceAll(std::string& text, const std::string& name, const std::string& value) {
  // The search goes on behind the inserted value, so inserted text is never searched again and the
  // loop ends.
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
}

}  // namespace

std::string TileUserAgent() { return std::string("Norvane/") + NORVANE_VERSION + " (+desktop tracking centre)"; }

std::string TileUrl(const std::string& urlTemplate, const TileId& tile) {
  std::string url = urlTemplate;
  ReplaceAll(url, "{z}", std::to_string(tile.zoom));
  ReplaceAll(url, "{x}", std::to_string(tile.x));
  ReplaceAll(url, "{y}", std::to_string(tile.y));
  ReplaceAll(url, "{s}", "a");
  return url;
}

std::optional<std::string> FetchTile(const std::string& urlTemplate, const TileId& tile,
                                     const std::atomic<bool>* cancel) {
  static std::once_flag curlReady;
  // The global set-up must be finished before a handle is used; threads arriving together wait
  // here for the first one.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl) return std::nullopt;
  const std::string url = TileUrl(urlTemplate, tile);
  const std::string agent = TileUserAgent();
  std::string body;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // Without this the page sent with an HTTP error such as 404 would be returned as a tile.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its time-outs, which would not suit several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  // libcurl calls the progress function only while NOPROGRESS is 0.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  if (curl_easy_perform(c) != CURLE_OK || body.empty()) return std::nullopt;
  return body;
}

}  // namespace norvane

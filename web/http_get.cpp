/*
 * Performs one blocking libcurl GET per call and turns the reply into text. FetchUrl reads the
 * time-outs (those set by SetHttpTimeouts, else the settings, else the defaults) and makes a fresh
 * easy handle for each fetch. It collects the body through OnData, up to kMaxReplyBytes, and
 * reports only whether a complete reply arrived. HttpGet adds the user message on failure. The
 * global libcurl setup runs once, from PrepareHttp or from the first fetch, whichever comes first.
 */
#include "web/http_get.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "storage/hooks.h"
#include "storage/text.h"
#include "web/service_hosts.h"

namespace qv {

namespace {

// -1 means not set, and CurrentHttpTimeouts then reads the settings again on every call. Passing
// any negative count to SetHttpTimeouts returns to that behaviour.
std::atomic<long long> connectTimeoutMs{-1};
std::atomic<long long> totalTimeoutMs{-1};

// Parses the setting as seconds, fractions allowed: "2.5" gives 2500 ms. An empty, non-numeric,
// zero, negative or NaN value, or one over 3600 s, takes the fallback. For example, "abc" or
// "7200" with fallback 10 gives 10000.
long long SettingMs(const char* key, long long fallbackSeconds) {
  const std::string text = ServiceSetting(key, "");
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || !(seconds > 0) || seconds > 3600) return fallbackSeconds * 1000;
  return static_cast<long long>(seconds * 1000);
}

void InitCurlOnce() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait until the global init has finished, because
  // curl_global_init must not run twice or concurrently.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void PrepareHttp() { InitCurlOnce(); }

namespace {

struct Body {
  std::string bytes;
  bool tooLong = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  // The check comes before the append, so the body never exceeds the limit. Holding 1,048,000
  // bytes, a 1,000-byte chunk would reach 1,049,000, which is over 1,048,576, so the fetch ends.
  if (body->bytes.size() + n > kMaxReplyBytes) {
    body->tooLong = true;
    return 0;  // aborts the transfer
  }
  body->bytes.append(data, n);
  return n;
}

class EasyHandle {
 public:
  // curl_easy_init may return null. FetchUrl checks get() before using it, and the destructor
  // cleans up only a real handle.
  EasyHandle() : h_(curl_easy_init()) {}
  ~EasyHandle() {
    if (h_ != nullptr) curl_easy_cleanup(h_);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return h_; }

 private:
  CURL* h_;
};

}  // namespace

HttpTimeouts CurrentHttpTimeouts() {
  long long connect = connectTimeoutMs.load();
  long long total = totalTimeoutMs.load();
  if (connect < 0) connect = SettingMs("QV_HTTP_CONNECT_TIMEOUT", 5);
  if (total < 0) total = SettingMs("QV_HTTP_TIMEOUT", 10);
  return {std::chrono::milliseconds(connect), std::chrono::milliseconds(total)};
}

void SetHttpTimeouts(HttpTimeouts timeouts) {
  connectTimeoutMs = timeouts.connect.count();
  totalTimeoutMs = timeouts.total.count();
}

FetchResult FetchUrl(std::string_view url, std::string_view encoding) {
  InitCurlOnce();
  EasyHandle easy;
  CURL* h = easy.get();
  if (h == nullptr) return {true, {}};

  const std::string urlText(url);
  const HttpTimeouts timeouts = CurrentHttpTimeouts();
  Body body;
  curl_easy_setopt(h, CURLOPT_URL, urlText.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "UrlTest");
  // Time-outs work without signals, so fetches can run on several threads at once.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Only HTTP and HTTPS are accepted, for the first request and for each of up to five redirects.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A reply whose announced length is over the limit is rejected at once; OnData catches replies
  // that announce no length.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

  const CURLcode rc = curl_easy_perform(h);
  // A reply that began and then broke off, trickled past the time-out or
  // grew past the limit is as unusable as none: the user hears of it the
  // same way.
  if (rc != CURLE_OK) return {false, {}};

  std::string_view bytes = body.bytes;
  // The text ends at the first zero byte, so "ab\0cd" decodes as "ab".
  if (const size_t zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  if (encoding.empty()) return {true, FromUtf8(bytes)};
  if (encoding == "GBK") return {true, FromAnsi(bytes)};
  return {true, {}};
}

std::u16string HttpGet(std::string_view url, std::string_view encoding) {
  FetchResult result = FetchUrl(url, encoding);
  // The message is shown on the calling thread before the empty body is returned.
  if (!result.reached) ShowMessage(nullptr, kNetworkFailedText);
  return std::move(result.body);
}

}  // namespace qv

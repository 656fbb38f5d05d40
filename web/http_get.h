// One blocking HTTP GET whose whole request is the URL (build it with
// BuildUrl). The body of any status is the reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Replies longer than this are failed fetches, never partial ones.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;

// The text "网络连接失败" shown once per fetch that cannot reach its server.
inline constexpr std::u16string_view kNetworkFailedText = u"网络连接失败";

// Fetches `url` with the agent name "UrlTest" and returns the body, up to
// its first zero byte, decoded by `encoding`: "" as UTF-8, "GBK" (exactly,
// case-sensitive) as GBK; any other name gives the empty text although the
// reply was read.
//
// Failures give the empty text and the message "网络连接失败", shown once,
// through ShowMessage, on the calling thread, before HttpGet returns: no
// network, unknown host, refused, no complete reply within the time-outs
// (a server that never answers or trickles its reply), a reply broken off,
// a body over kMaxReplyBytes. A complete reply of any status is no failure.
//
// Thread-safe; keeps no state between calls.
std::u16string HttpGet(std::string_view url, std::string_view encoding = "");

// What HttpGet fetches, without the message: the caller tells the user,
// once, in the window that asked.
struct FetchResult {
  bool reached = false;  // a complete reply arrived (any status)
  std::u16string body;   // decoded as HttpGet decodes it
};
FetchResult FetchUrl(std::string_view url, std::string_view encoding = "");

// Sets up the HTTP library and its TLS library, which the first HttpGet
// would otherwise do. It takes tens of milliseconds of a core: the phone
// runs it beside the SIP engine's start, not under its first window.
// Thread-safe; a fetch started meanwhile waits for it.
void PrepareHttp();

struct HttpTimeouts {
  std::chrono::milliseconds connect;  // to establish the connection
  std::chrono::milliseconds total;    // for the whole fetch
};

// The time-outs in force: set by SetHttpTimeouts, else the settings
// QV_HTTP_CONNECT_TIMEOUT and QV_HTTP_TIMEOUT (seconds; see
// service_hosts.h), else 5 s and 10 s.
HttpTimeouts CurrentHttpTimeouts();
void SetHttpTimeouts(HttpTimeouts timeouts);

}  // namespace qv

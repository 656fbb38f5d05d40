/*
 * Sends requests to the running local service and reads its replies. Get goes through an httplib
 * client, while GetFrom writes the request by hand on a socket bound to a chosen loopback source
 * address, so the service sees a different client. Target, Sign, Scramble and Field pass UTF-8
 * strings through the phone's UTF-16 text functions and back. Control and ResetService use Get on
 * the control port. A failed or incomplete exchange leaves ok false, status 0 and an empty body.
 */
#include "service_client.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "storage/reply_field.h"
#include "storage/text.h"
#include "web/sign.h"
#include "web/url.h"

namespace svctest {

HttpReply Get(int port, const std::string& target, int readTimeoutSeconds) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(10);
  client.set_read_timeout(readTimeoutSeconds);
  HttpReply reply;
  auto result = client.Get(target);
  // A connection or read failure returns the default reply: ok false, status 0, empty body.
  if (!result) return reply;
  reply.ok = true;
  reply.status = result->status;
  reply.body = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  return reply;
}

HttpReply GetFrom(const std::string& sourceAddress, int port, const std::string& target) {
  HttpReply reply;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  timeval limit{30, 0};
  // The 30-second receive time-out stops a silent service from blocking the read loop below for
  // good.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, sourceAddress.c_str(), &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // Connection: close makes the service end the stream after its reply, so reading until recv
  // returns 0 collects the whole reply.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return reply;
  }
  std::string raw;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) raw.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t end = raw.find("\r\n\r\n");
  // A read error or time-out (n < 0), a missing header end or another status line counts as no
  // reply.
  if (n < 0 || end == std::string::npos || raw.compare(0, 9, "HTTP/1.1 ") != 0) return reply;
  reply.ok = true;
  // The status comes from the digits after "HTTP/1.1 ", e.g. "HTTP/1.1 503 Service Unavailable"
  // gives 503.
  reply.status = std::atoi(raw.c_str() + 9);
  // Everything after the blank line is the body, taken as sent, with no de-chunking.
  reply.body = raw.substr(end + 4);
  return reply;
}

std::string Target(const std::string& path, const Params& params) {
  std::vector<std::u16string> values;
  values.reserve(params.size());
  // Each value goes to UTF-16 first, so BuildUrl percent-encodes it the way the phone does.
  for (const auto& p : params) values.push_back(qv::FromUtf8(p.second));
  std::vector<qv::UrlParam> url;
  for (size_t i = 0; i < params.size(); ++i) url.push_back({params[i].first, values[i]});
  return qv::BuildUrl("", path, url);
}

std::string Sign(const std::string& id) { return qv::ToUtf8(qv::RequestSign(qv::FromUtf8(id))); }

std::string Scramble(const std::string& plain) {
  return qv::ToUtf8(qv::ScramblePassword(qv::FromUtf8(plain)));
}

std::string Field(const std::string& reply, const std::string& key) {
  return qv::ToUtf8(qv::ReplyField(qv::FromUtf8(reply), qv::FromUtf8(key), u',', u':'));
}

std::string Control(const std::string& command, const Params& params) {
  return Get(kControl, Target("/control/" + command, params)).body;
}

// The control's answer to reset is not checked.
void ResetService() { Control("reset"); }

}  // namespace svctest

/*
 * HttpGet is run against a local TestHttpServer whose routes each give a fixed reply, while
 * MessageRecorder collects every message a fetch shows the user. A fetch that succeeds returns the
 * body as UTF-16 text, cut at its first zero byte and limited to kMaxReplyBytes. A failed fetch
 * (closed port, unusable URL, timeout, oversized or broken-off body) returns empty text and
 * records one message per call. FetchUrl reports through its reached flag instead and shows
 * nothing.
 */
#include "web/http_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "message_recorder.h"
#include "storage/reply_field.h"
#include "storage/text.h"
#include "test_http_server.h"
#include "web/url.h"

namespace qv {
namespace {

using test::MessageRecorder;
using test::TestHttpServer;

// Makes filler bodies of exact sizes, so lengths such as 1023 or kMaxReplyBytes can be hit
// precisely.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

class HttpGetTest : public ::testing::Test {
 protected:
  // The timeouts are set again before each test, so a test that shortens them cannot change the
  // fetches of the next one.
  void SetUp() override { SetHttpTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(4000)}); }

  TestHttpServer server_;
  MessageRecorder recorder_;
};

// One body served on its own route, named by `name`, and the text HttpGet must return for it.
struct BodyCase {
  const char* name;
  std::string body;
  std::u16string expected;
};

TEST_F(HttpGetTest, ReturnsTheWholeBodyUpToItsFirstZeroByte) {
  const std::string ascii1023 = Repeat('a', 1023);
  const std::string ascii1500 = Repeat('b', 1500);
  const std::string exactlyMax = Repeat('c', kMaxReplyBytes);
  // The length 13 is needed because the literal holds a zero byte; built from the pointer alone,
  // the string would stop there and the case would test nothing.
  const std::string withZero("result:0\0tail", 13);
  // "exactly-max" is still returned whole, while kMaxReplyBytes + 1 fails in a later test;
  // "cut-utf8" ends in an incomplete UTF-8 sequence, which comes back as a single U+FFFD.
  const std::vector<BodyCase> cases = {
      {"exactly-1023", ascii1023, Widen(ascii1023)},
      {"1500", ascii1500, Widen(ascii1500)},
      {"exactly-max", exactlyMax, Widen(exactlyMax)},
      {"zero-byte", withZero, u"result:0"},
      {"utf8", "{\"name\":\"张三\"}", u"{\"name\":\"张三\"}"},
      {"cut-utf8", "ok\xE5\xBC", u"ok\uFFFD"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    server_.Route(std::string("/") + c.name, TestHttpServer::Response(200, c.body));
  }
  for (const auto& c : cases) {
    // Labels any failing expectation in this pass with the case name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HttpGet(server_.Url(std::string("/") + c.name), ""), c.expected);
  }
  // Short, long, odd and empty bodies are all successes, so none of them shows a message.
  EXPECT_TRUE(recorder_.messages().empty());
}

TEST_F(HttpGetTest, AnAddressBookReplyLongerThan1023BytesKeepsItsLastRecord) {
  std::string reply = "{\"result\":\"0\",\"list\":[";
  // Forty records push the reply past 1023 bytes, as the ASSERT below checks, with the record that
  // must survive added last.
  for (int i = 0; i < 40; ++i) {
    reply += "{\"id\":\"" + std::to_string(i) + "\",\"name\":\"联系人" + std::to_string(i) +
             "\",\"phone\":\"1380000" + std::to_string(1000 + i) + "\"},";
  }
  reply += "{\"id\":\"last\",\"name\":\"最后\",\"phone\":\"13912345678\"}]}";
  ASSERT_GT(reply.size(), 1023u);
  server_.Route("/pcphone/getContacts.php", TestHttpServer::Response(200, reply));
  const std::u16string text = HttpGet(server_.Url("/pcphone/getContacts.php"), "");
  // Comparing with the whole decoded reply proves nothing was cut, not only that the last number
  // appears.
  EXPECT_EQ(text, FromUtf8(reply));
  EXPECT_NE(text.find(u"13912345678"), std::u16string::npos);
}

// An announced length one byte over the limit fails the same way as an unannounced body three
// times the limit, each call giving empty text and its own message.
TEST_F(HttpGetTest, ABodyOverTheLimitIsAFailedFetchWithItsMessage) {
  server_.Route("/big", TestHttpServer::Response(200, Repeat('x', kMaxReplyBytes + 1)));
  // Without a length the body ends when the connection closes.
  server_.Route("/big-unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Repeat('y', 3 * kMaxReplyBytes));
  EXPECT_EQ(HttpGet(server_.Url("/big"), ""), u"");
  EXPECT_EQ(HttpGet(server_.Url("/big-unannounced"), ""), u"");
  EXPECT_EQ(recorder_.messages(), (std::vector<std::u16string>{u"网络连接失败", u"网络连接失败"}));
}

// A 404 still counts as a reply: its body comes back, no message is shown, and ReplyField finds no
// result in it.
TEST_F(HttpGetTest, AnErrorPageIsReturnedLikeAnyReply) {
  server_.Route("/missing", TestHttpServer::Response(404, "<html><body>404 Not Found</body></html>"));
  const std::u16string text = HttpGet(server_.Url("/missing"), "");
  EXPECT_EQ(text, u"<html><body>404 Not Found</body></html>");
  EXPECT_EQ(ReplyField(text, u"result"), u"");
  EXPECT_TRUE(recorder_.messages().empty());
}

TEST_F(HttpGetTest, DecodesByTheEncodingNameComparedExactly) {
  // "北京 移动" in GBK, as the number lookup service answers.
  const std::string gbk = "<location>\xB1\xB1\xBE\xA9 \xD2\xC6\xB6\xAF</location>";
  server_.Route("/lookup", TestHttpServer::Response(200, gbk));
  EXPECT_EQ(HttpGet(server_.Url("/lookup"), "GBK"), u"<location>北京 移动</location>");
  // Only the exact name "GBK" decodes; "gbk" and "UTF-8" as names give empty text without a
  // message, while the empty name reads the body as UTF-8.
  EXPECT_EQ(HttpGet(server_.Url("/lookup"), "gbk"), u"");
  EXPECT_EQ(HttpGet(server_.Url("/lookup"), "UTF-8"), u"");
  // Read as UTF-8, the GBK bytes are invalid sequences.
  EXPECT_NE(HttpGet(server_.Url("/lookup"), "").find(u'\uFFFD'), std::u16string::npos);
  EXPECT_EQ(server_.Requests().size(), 4u);  // the request is made for any name
  EXPECT_TRUE(recorder_.messages().empty());
}

TEST_F(HttpGetTest, SendsTheAgentNameAndTheUrlAsBuilt) {
  const std::string url =
      BuildUrl(server_.Url(""), "/reg", {{"phone", u"13800000001"}, {"pwd", u"a&b#c%d+e f中"}});
  // The route is everything after the server's base URL, so the server answers only if HttpGet
  // sends the built URL unchanged.
  server_.Route(url.substr(server_.Url("").size()), TestHttpServer::Response(200, "{\"result\":\"0\"}"));
  EXPECT_EQ(ReplyField(HttpGet(url, ""), u"result"), u"0");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind at position 0 checks that the request line is the start of the raw request; '&', '#',
  // '%', '+', space and the non-ASCII character all arrive percent-encoded.
  EXPECT_EQ(requests[0].rfind("GET /reg?phone=13800000001&pwd=a%26b%23c%25d%2Be%20f%E4%B8%AD HTTP/1.1\r\n", 0), 0u)
      << requests[0];
  EXPECT_NE(requests[0].find("\r\nUser-Agent: UrlTest\r\n"), std::string::npos) << requests[0];
}

TEST_F(HttpGetTest, AClosedPortGivesEmptyTextAndOneMessage) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/reg";
  EXPECT_EQ(HttpGet(url, ""), u"");
  EXPECT_EQ(recorder_.messages(), std::vector<std::u16string>{u"网络连接失败"});
  // A second failure adds a second message, whatever encoding name is given.
  EXPECT_EQ(HttpGet(url, "GBK"), u"");
  EXPECT_EQ(recorder_.messages().size(), 2u);
}

// FetchUrl tells the caller instead: a reply of any body, or none at all,
// and never a message of its own.
TEST_F(HttpGetTest, FetchUrlSaysWhetherAReplyCameAndShowsNothing) {
  server_.Route("/msg", TestHttpServer::Response(500, "result=-10"));
  server_.Route("/empty", TestHttpServer::Response(200, ""));
  const FetchResult error = FetchUrl(server_.Url("/msg"));
  EXPECT_TRUE(error.reached);
  EXPECT_EQ(error.body, u"result=-10");
  const FetchResult empty = FetchUrl(server_.Url("/empty"));
  EXPECT_TRUE(empty.reached);
  EXPECT_EQ(empty.body, u"");
  // Only a connection that never happens gives reached false; a 500 status or an empty body still
  // counts as a reply.
  const FetchResult none = FetchUrl("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/reg");
  EXPECT_FALSE(none.reached);
  EXPECT_EQ(none.body, u"");
  EXPECT_TRUE(recorder_.messages().empty());
}

TEST_F(HttpGetTest, AnUnusableUrlGivesEmptyTextAndOneMessage) {
  // A non-http scheme and text that is no URL are each refused with one message.
  EXPECT_EQ(HttpGet("file:///etc/passwd", ""), u"");
  EXPECT_EQ(HttpGet("not a url", ""), u"");
  EXPECT_EQ(recorder_.messages().size(), 2u);
}

TEST_F(HttpGetTest, AServerThatNeverAnswersTimesOut) {
  // The shorter timeouts hold only for this test, since SetUp sets the usual ones again.
  SetHttpTimeouts({std::chrono::milliseconds(1000), std::chrono::milliseconds(1500)});
  server_.RouteSilent("/call");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGet(server_.Url("/call"), ""), u"");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Thirty seconds is far above both timeouts set here, so only a fetch that keeps waiting goes
  // past it.
  EXPECT_LT(elapsed, std::chrono::seconds(30));
  EXPECT_EQ(recorder_.messages(), std::vector<std::u16string>{u"网络连接失败"});
}

// A reply that began counts for nothing when it does not end: the user is
// told, as when the server is not there at all.
TEST_F(HttpGetTest, AReplyBrokenOffAfterItsHeadersIsAFailedFetchWithItsMessage) {
  // The header promises 100 bytes, but only the 8 of "result:0" arrive before the connection
  // closes.
  server_.Route("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nresult:0");
  EXPECT_EQ(HttpGet(server_.Url("/cut"), ""), u"");
  EXPECT_EQ(recorder_.messages(), std::vector<std::u16string>{u"网络连接失败"});
}

TEST_F(HttpGetTest, SimultaneousFailuresShowOneMessageEach) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/search_balance";
  std::vector<std::thread> threads;
  // Four threads fail at once; four recorded messages show that no failure's message was lost or
  // merged with another.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&url] { EXPECT_EQ(HttpGet(url, ""), u""); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(recorder_.messages().size(), 4u);
}

}  // namespace
}  // namespace qv

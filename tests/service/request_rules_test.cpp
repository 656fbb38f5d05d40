// The service's reading of a request (UTF-8 check, signature, scrambled
// password) gives what the phone's own text functions give, for every kind
// of input: the service checks ASCII in place and converts only the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol.h"
#include "query.h"
#include "storage/text.h"
#include "web/md5.h"
#include "web/sign.h"

namespace qv::service {
namespace {

// The definitions the service must agree with.
bool RoundTripsThroughUtf16(const std::string& bytes) { return qv::ToUtf8(qv::FromUtf8(bytes)) == bytes; }
std::string PhoneSignature(const std::string& id) { return qv::ToUtf8(qv::RequestSign(qv::FromUtf8(id))); }
std::string PhoneUnscramble(const std::string& scrambled) {
  return qv::ToUtf8(qv::ScramblePassword(qv::FromUtf8(scrambled)));
}

std::vector<std::string> Samples() {
  using namespace std::string_literals;
  return {"",
          "13800000001",
          "10001",
          "678901",
          "aZ09-_.!~ *'()",
          "Abc#12345$xyz",
          std::string(40, 'q') + "12345",  // past the 32 bytes scrambled
          "138\0" "00000001"s,              // a NUL from %00
          "\0"s,
          "密码123",
          "号码",
          "é",
          "\x80",
          "\xC0\xAF",          // overlong '/'
          "\xE0\x80\xAF",      // overlong, three bytes
          "\xED\xA0\x80",      // a surrogate
          "\xF4\x90\x80\x80",  // above U+10FFFF
          "\xF0\x9F\x98\x80",  // an emoji, four bytes
          "\xE4\xB8",          // cut short
          "abc\xE4",
          "\xEF\xBF\xBD",      // U+FFFD itself
          "\xFF\xFE"};
}

TEST(RequestRules, AgreeWithThePhonesTextFunctions) {
  for (const std::string& text : Samples()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(IsValidUtf8(text), RoundTripsThroughUtf16(text));
    EXPECT_EQ(UnscramblePassword(text), PhoneUnscramble(text));
    std::string sign = PhoneSignature(text);
    EXPECT_TRUE(SignatureMatches(text, sign));
    std::string wrong = sign;
    wrong[31] = wrong[31] == '0' ? '1' : '0';
    EXPECT_FALSE(SignatureMatches(text, wrong));
    EXPECT_FALSE(SignatureMatches(text, sign.substr(0, 31)));
    EXPECT_FALSE(SignatureMatches(text, sign + "0"));
    EXPECT_FALSE(SignatureMatches(text, ""));
  }
  // The signature the phone sends for the demo number (md5 of the number
  // and the salt), and its scrambled password.
  EXPECT_TRUE(SignatureMatches("13800000001", qv::Md5::HexOf("13800000001!*!mwtqd%@%")));
  EXPECT_EQ(UnscramblePassword("678901"), "123456");
}

TEST(RequestRules, Utf8CheckOverEveryShortSequence) {
  // Every one- and two-byte text, and every three-byte text that starts a
  // three- or four-byte form: the boundaries of each lead byte's range.
  std::string text;
  for (int a = 0; a < 256; ++a) {
    text.assign(1, static_cast<char>(a));
    ASSERT_EQ(IsValidUtf8(text), RoundTripsThroughUtf16(text)) << a;
    for (int b = 0; b < 256; ++b) {
      text.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(IsValidUtf8(text), RoundTripsThroughUtf16(text)) << a << " " << b;
      if (a < 0xE0 || a > 0xF4) continue;
      for (int c : {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0}) {
        text.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        ASSERT_EQ(IsValidUtf8(text), RoundTripsThroughUtf16(text)) << a << " " << b << " " << c;
        text += '\x80';
        ASSERT_EQ(IsValidUtf8(text), RoundTripsThroughUtf16(text)) << a << " " << b << " " << c;
      }
    }
  }
}

}  // namespace
}  // namespace qv::service

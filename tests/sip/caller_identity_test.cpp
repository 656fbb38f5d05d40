// The caller's number and name from an incoming call's address: taken
// from the URI's user part, never from the display name; cleaned once.
#include "sip/caller_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row gives a URI and a display name as UTF-8 bytes, and the number and name CallerIdentityOf
// must return as UTF-16. In every row the number comes only from the URI's user part, so a display
// name shaped like a number, an address or record syntax comes back as the name alone.
TEST(CallerIdentity, NumberComesFromTheUriAndNameIsCleaned) {
  struct Case {
    const char* what;
    std::string uri, display;
    std::u16string number, name;
  };
  // Among the rows, user parameters, a password after a colon and the host are dropped from the
  // number. Percent escapes are decoded, and an escaped zero byte is left out rather than ending
  // the number. Tel separators are removed. A URI with no user part, or of another scheme, gives
  // an empty number.
  const Case cases[] = {
      {"plain", "sip:13912345678@127.0.0.1:10090", "", u"13912345678", u""},
      {"name with a colon", "sip:13700000077@h", "Dr: Wang", u"13700000077", u"Dr: Wang"},
      {"name posing as a number", "sip:13912345678@h", "x:13800000099@", u"13912345678", u"x:13800000099@"},
      {"user parameters", "sip:13912345678;phone-context=+86@h;user=phone", "", u"13912345678", u""},
      {"password in the user part", "sip:13912345678:secret@h", "", u"13912345678", u""},
      {"escaped digits", "sip:%31%33%39%31%32%33%34%35%36%37%38@h", "", u"13912345678", u""},
      {"escaped NUL does not cut the number short", "sip:139%0012345678@h", "", u"13912345678", u""},
      {"tel with separators", "tel:+86-138-0000-0001;phone-context=x", "", u"+8613800000001", u""},
      {"sips, upper-case scheme", "SIPS:13912345678@h", "", u"13912345678", u""},
      {"a SIP name is still the caller", "sip:alice@h", "Alice", u"alice", u"Alice"},
      {"short number", "sip:13912@h", "", u"13912", u""},
      {"no user part", "sip:h", "", u"", u""},
      {"foreign scheme", "http://13800000099@h", "", u"", u""},
      {"controls and direction marks go", "sip:13912345678@h", "\xe2\x80\xae" "ab\r\ncd\x01", u"13912345678",
       u"abcd"},
      {"bad UTF-8", "sip:13912345678@h", "a\xff" "b", u"13912345678", u"a\ufffdb"},
      {"record syntax in the name stays text", "sip:1@h", "伪造;phone=13800000099,state=answered;;", u"1",
       u"伪造;phone=13800000099,state=answered;;"},
      {"escaped record syntax in the user part", "sip:a%3Bb%2Cc%3Dd@h", "", u"a;b,c=d", u""},
  };
  for (const Case& c : cases) {
    // All rows run inside one test, so the trace attaches the row's label to any failure inside
    // the loop.
    SCOPED_TRACE(c.what);
    const qv::CallerIdentity caller = qv::CallerIdentityOf(c.uri, c.display);
    EXPECT_EQ(caller.number, c.number);
    EXPECT_EQ(caller.name, c.name);
  }
}

// At 4000 characters, both inputs are far past the limits, so number and name come back at exactly
// kMaxCallerNumber and kMaxCallerName UTF-16 units.
TEST(CallerIdentity, LongValuesAreCut) {
  const qv::CallerIdentity caller =
      qv::CallerIdentityOf("sip:" + std::string(4000, '1') + "@h", std::string(4000, 'A'));
  EXPECT_EQ(caller.number.size(), qv::kMaxCallerNumber);
  EXPECT_EQ(caller.name.size(), qv::kMaxCallerName);
  // A surrogate pair is never split at the cut.
  std::string name(qv::kMaxCallerName - 1, 'A');
  name += "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 units
  EXPECT_EQ(qv::CallerIdentityOf("sip:1@h", name).name.size(), qv::kMaxCallerName - 1);
}

}  // namespace

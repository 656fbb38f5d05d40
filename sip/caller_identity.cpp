#include "caller_identity.h"

#include "storage/text.h"

namespace qv {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded once; a broken escape stays as it is.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Characters that must not reach a window or a file from a caller: C0 and
// C1 controls (NUL, CR, LF among them), and the marks and overrides that
// change the direction of the text around them.
bool Hidden(char16_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  if (c == 0x061c || c == 0x200e || c == 0x200f) return true;
  if (c >= 0x202a && c <= 0x202e) return true;
  if (c >= 0x2066 && c <= 0x2069) return true;
  return c == 0xfeff;
}

// Readable text of caller bytes: invalid UTF-8 becomes U+FFFD, hidden
// characters go, surrounding spaces go, and the text is cut at `limit`
// characters without splitting a surrogate pair.
std::u16string Readable(std::string_view bytes, size_t limit) {
  std::u16string out;
  for (char16_t c : FromUtf8(bytes)) {
    if (!Hidden(c)) out.push_back(c);
  }
  const size_t first = out.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  out.erase(0, first);
  out.erase(out.find_last_not_of(u' ') + 1);
  if (out.size() > limit) {
    size_t cut = limit;
    if (cut > 0 && out[cut - 1] >= 0xd800 && out[cut - 1] <= 0xdbff) --cut;
    out.resize(cut);
  }
  return out;
}

bool VisualSeparator(char c) { return c == '-' || c == '.' || c == '(' || c == ')' || c == ' '; }

// The telephone number in `text` ("+", digits, '*', '#', with visual
// separators between them), or "" when `text` is something else.
std::string TelephoneNumber(std::string_view text) {
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && i == 0) {
      digits.push_back(c);
    } else if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
      digits.push_back(c);
    } else if (!VisualSeparator(c)) {
      return {};
    }
  }
  const bool any = digits.find_first_not_of('+') != std::string::npos;
  return any ? digits : std::string();
}

}  // namespace

CallerIdentity CallerIdentityOf(std::string_view uri, std::string_view displayName) {
  CallerIdentity identity;
  identity.name = Readable(displayName, kMaxCallerName);

  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return identity;
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view rest = uri.substr(colon + 1);

  std::string_view user;
  if (scheme == "tel") {
    // tel:+86-138-0000-0001;phone-context=...
    user = rest.substr(0, rest.find(';'));
  } else if (scheme == "sip" || scheme == "sips") {
    // The user part ends at the first '@': an escaped user part holds none
    // of its own.
    const size_t at = rest.find('@');
    if (at == std::string_view::npos) return identity;
    user = rest.substr(0, at);
    // User parameters ("13800000001;phone-context=...") are not the number.
    user = user.substr(0, user.find(';'));
    // A password in the user part ("user:secret@host") is not shown.
    user = user.substr(0, user.find(':'));
  } else {
    return identity;
  }

  const std::string unescaped = Unescape(user);
  const std::string number = TelephoneNumber(unescaped);
  identity.number = !number.empty() ? FromUtf8(number.substr(0, kMaxCallerNumber))
                                    : Readable(unescaped, kMaxCallerNumber);
  return identity;
}

}  // namespace qv

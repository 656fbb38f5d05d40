/*
 * Turns a request target's query string into decoded key/value pairs and vets them before any
 * handler sees them. ParseQuery splits on '&' and '=' first and percent-decodes afterwards, so an
 * encoded '&' or '=' stays inside its value. Query then answers lookups, and Acceptable rejects
 * any pair that is too long or is not well-formed UTF-8.
 */
#include "query.h"

#include <httplib.h>

namespace qv::service {

// A missing key and an empty value both come back as the empty string.
std::string Query::Get(const std::string& key) const {
  auto it = params_.find(key);
  return it == params_.end() ? std::string() : it->second;
}

bool Query::Acceptable() const {
  for (const auto& [key, value] : params_) {
    if (key.size() > kMaxValueBytes || value.size() > kMaxValueBytes) return false;
    if (!IsValidUtf8(key) || !IsValidUtf8(value)) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view bytes) {
  // Well-formed UTF-8: no overlong forms, no surrogates, nothing above
  // U+10FFFF, no sequence cut short. Checked in place: every request's
  // every key and value passes through here.
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes 0x80 to 0xBF, all fall
    // to the final else and fail.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // n - i counts the lead byte too, so a whole sequence needs n - i > need; for example
    // "\xE4\xB8" at i = 0 gives 2 <= 2 and fails.
    if (n - i <= need) return false;
    for (size_t k = 1; k <= need; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if (c < lo || c > hi) return false;
      // Only the byte right after the lead gets the narrowed range; every later byte takes the
      // plain continuation range.
      lo = 0x80;
      hi = 0xBF;
    }
    i += need + 1;
  }
  return true;
}

}  // namespace qv::service

namespace qv::service {

Params ParseQuery(std::string_view target) {
  Params params;
  size_t question = target.find('?');
  if (question == std::string_view::npos) return params;
  std::string_view query = target.substr(question + 1);
  size_t hash = query.find('#');
  if (hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // An empty pair, as between "a=1&&b=2", is skipped; a pair with no '=' keeps its key with an
    // empty value.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    params.emplace(httplib::detail::decode_url(key, true), httplib::detail::decode_url(value, true));
  }
  return params;
}

}  // namespace qv::service

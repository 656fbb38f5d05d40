#include "storage/reply_field.h"

#include <algorithm>

namespace qv {

namespace {

bool IsPunctuation(char16_t c) { return c == u'{' || c == u'}' || c == u'"' || c == u'[' || c == u']'; }

std::u16string WithoutPunctuation(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (!IsPunctuation(c)) out.push_back(c);
  }
  return out;
}

// Compares a name to the key, leaving out spaces and, when `skipPunctuation`,
// the JSON punctuation.
bool NameEquals(std::u16string_view name, std::u16string_view key, bool skipPunctuation) {
  size_t k = 0;
  for (char16_t c : name) {
    if (c == u' ' || (skipPunctuation && IsPunctuation(c))) continue;
    if (k >= key.size() || key[k] != c) return false;
    ++k;
  }
  return k == key.size();
}

bool OnlyPunctuation(std::u16string_view item) {
  for (char16_t c : item) {
    if (!IsPunctuation(c)) return false;
  }
  return true;
}

// Walks the items of `text`. When `skipPunctuation`, the text still holds
// its punctuation and every test treats it as absent; since neither
// separator is punctuation then, the positions of the separators are the
// same as in the stripped text.
std::u16string Find(std::u16string_view text, std::u16string_view key, char16_t itemSeparator,
                    char16_t nameSeparator, bool skipPunctuation) {
  std::u16string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find(itemSeparator);
    const std::u16string_view item = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (item.empty() || (skipPunctuation && OnlyPunctuation(item))) continue;
    const size_t sep = item.find(nameSeparator);
    const std::u16string_view name = sep == std::u16string_view::npos ? std::u16string_view() : item.substr(0, sep);
    if (NameEquals(name, key, skipPunctuation)) {
      const std::u16string_view value = sep == std::u16string_view::npos ? item : item.substr(sep + 1);
      return skipPunctuation ? WithoutPunctuation(value) : std::u16string(value);
    }
  }
  return {};
}

}  // namespace

bool HasReplyPunctuation(std::u16string_view value) {
  for (char16_t c : value) {
    if (IsPunctuation(c)) return true;
  }
  return false;
}

std::u16string WithoutReplyPunctuation(std::u16string_view value) { return WithoutPunctuation(value); }

void ReplyFieldViews(std::u16string_view text, std::span<const std::u16string_view> keys,
                     std::span<std::u16string_view> values, char16_t itemSeparator, char16_t nameSeparator) {
  const size_t count = std::min({keys.size(), values.size(), size_t{16}});
  for (size_t k = 0; k < count; ++k) values[k] = {};
  // The same walk as Find with the punctuation skipped, for every key at
  // once; the first item of a name wins, as there.
  unsigned missing = (1u << count) - 1;
  std::u16string_view rest = text;
  while (!rest.empty() && missing != 0) {
    const size_t end = rest.find(itemSeparator);
    const std::u16string_view item = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (item.empty() || OnlyPunctuation(item)) continue;
    const size_t sep = item.find(nameSeparator);
    const std::u16string_view name = sep == std::u16string_view::npos ? std::u16string_view() : item.substr(0, sep);
    for (size_t k = 0; k < count; ++k) {
      if ((missing & (1u << k)) == 0 || !NameEquals(name, keys[k], true)) continue;
      values[k] = sep == std::u16string_view::npos ? item : item.substr(sep + 1);
      missing &= ~(1u << k);
    }
  }
}

std::u16string ReplyField(std::u16string_view text, std::u16string_view key,
                          char16_t itemSeparator, char16_t nameSeparator) {
  if (text.empty()) return {};
  if (IsPunctuation(itemSeparator) || IsPunctuation(nameSeparator)) {
    const std::u16string stripped = WithoutPunctuation(text);
    return Find(stripped, key, itemSeparator, nameSeparator, false);
  }
  return Find(text, key, itemSeparator, nameSeparator, true);
}

}  // namespace qv

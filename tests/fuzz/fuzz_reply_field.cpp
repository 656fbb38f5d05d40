// ReplyField against a plain transcription of its steps (strip the
// punctuation, split, compare), on arbitrary text, keys and separators.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/reply_field.h"
#include "storage/text.h"

namespace {

// Reference strips every brace, square bracket and double quote, splits on itemSep, skips empty
// items, and takes the part of each item before its first nameSep as the name. Spaces are removed
// from that name before it is compared with key. It returns the value of the first match. Example:
// text {"a": 1, "b": 2} with ',' and ':' is stripped to a: 1, b: 2, and key b returns " 2" because
// the value keeps its space.
std::u16string Reference(std::u16string text, std::u16string_view key, char16_t itemSep, char16_t nameSep) {
  if (text.empty()) return {};
  std::u16string stripped;
  for (char16_t c : text) {
    if (c != u'{' && c != u'}' && c != u'"' && c != u'[' && c != u']') stripped.push_back(c);
  }
  text = stripped;
  while (!text.empty()) {
    std::u16string item;
    const size_t pos = text.find(itemSep);
    if (pos == std::u16string::npos) {
      item = text;
      text.clear();
    } else {
      item = text.substr(0, pos);
      text = text.substr(pos + 1);
    }
    // Adjacent separators, or one at either end, give empty items, and those are skipped.
    if (item.empty()) continue;
    std::u16string name, value;
    const size_t sep = item.find(nameSep);
    // An item without nameSep has an empty name, so an empty key matches it and returns the whole
    // item.
    if (sep == std::u16string::npos) {
      value = item;
    } else {
      name = item.substr(0, sep);
      value = item.substr(sep + 1);
    }
    std::u16string bare;
    for (char16_t c : name) {
      if (c != u' ') bare.push_back(c);
    }
    if (bare == key) return value;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One selector byte is needed, plus at least one byte for the key and text.
  if (size < 2) return 0;
  static const char16_t kSeparators[] = {u',', u':', u'=', u';', u' ', u'"', u'{', u'a'};
  // The low three bits pick the item separator and the next three bits pick the name separator, so
  // the two can be the same character. Because '"' and '{' are stripped before any split, either
  // choice leaves the whole text as one item.
  const char16_t itemSep = kSeparators[data[0] & 7];
  const char16_t nameSep = kSeparators[(data[0] >> 3) & 7];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // The key is the part up to the first newline, the text what follows.
  const size_t nl = rest.find('\n');
  // Without a newline the key is empty and all the remaining bytes are the text.
  const std::u16string key = qv::FromUtf8(rest.substr(0, nl == std::string::npos ? 0 : nl));
  const std::u16string text = qv::FromUtf8(nl == std::string::npos ? rest : rest.substr(nl + 1));
  const std::u16string got = qv::ReplyField(text, key, itemSep, nameSep);
  // abort makes the fuzzer keep any input on which the two results differ.
  if (got != Reference(text, key, itemSep, nameSep)) std::abort();
  return 0;
}

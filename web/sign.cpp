/*
 * Builds request signatures as the lowercase hex MD5 of a text's bytes, widened back to UTF-16,
 * and scrambles passwords byte by byte.
 */
#include "web/sign.h"

#include "storage/text.h"
#include "web/md5.h"

namespace qv {

std::u16string SignText(std::u16string_view text) { return Widen(Md5::HexOf(LowBytes(text))); }

std::u16string SignAnsiText(std::u16string_view text) { return Widen(Md5::HexOf(ToAnsi(text))); }

std::u16string RequestSign(std::u16string_view id) {
  std::u16string text(id);
  text += kSignSalt;
  return SignText(text);
}

std::u16string ScramblePassword(std::u16string_view text) {
  std::string bytes = LowBytes(text);
  // Bytes past the 32nd are dropped, so longer passwords lose their tail before scrambling.
  if (bytes.size() > 32) bytes.resize(32);
  for (char& ch : bytes) ch = static_cast<char>(ScrambleByte(static_cast<unsigned char>(ch)));
  return FromAnsi(bytes);
}

}  // namespace qv

#include "protocol.h"

#include "storage/text.h"
#include "web/md5.h"
#include "web/sign.h"

namespace qv::service {

namespace {

// ASCII without NUL, where the phone's byte handling (which stops at a NUL
// and reads other bytes as GBK) leaves the text as it is.
bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string SignatureOf(std::string_view identifier) {
  return qv::ToUtf8(qv::RequestSign(qv::FromUtf8(identifier)));
}

bool SignatureMatches(std::string_view identifier, std::string_view sign) {
  if (sign.empty()) return false;
  if (!IsPlainAscii(identifier)) return SignatureOf(identifier) == sign;
  // Numbers and uids are ASCII, where the phone's text is the bytes
  // themselves: the digest of the bytes, with no conversions between.
  static const std::string salt = qv::LowBytes(qv::kSignSalt);
  qv::Md5 md5;
  md5.Update(identifier);
  md5.Update(salt);
  return qv::Md5::Hex(md5.Finish()) == sign;
}

std::string UnscramblePassword(std::string_view scrambled) {
  if (!IsPlainAscii(scrambled)) return qv::ToUtf8(qv::ScramblePassword(qv::FromUtf8(scrambled)));
  // ASCII stays ASCII under the substitution and in the phone's code page:
  // the same result as the general path, without its conversions.
  std::string plain(scrambled.substr(0, 32));
  for (char& ch : plain) ch = static_cast<char>(qv::ScrambleByte(static_cast<unsigned char>(ch)));
  return plain;
}

std::string ScramblePasswordText(std::string_view plain) { return UnscramblePassword(plain); }

bool IsAcceptablePassword(std::string_view plain) {
  if (plain.size() < 5 || plain.size() > 32) return false;
  for (unsigned char c : plain) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && qv::IsAllDigits(qv::FromUtf8(text));
}

bool IsMobileNumber(std::string_view text) {
  return text.size() == 11 && IsDigits(text) && text[0] == '1' && text[1] >= '3';
}

bool IsDiallableNumber(std::string_view text) {
  if (!IsDigits(text)) return false;
  if (IsMobileNumber(text)) return true;
  if (text[0] == '0') return text.size() >= 10 && text.size() <= 12 && text[1] != '0';
  return text.size() == 10 && (text.substr(0, 3) == "400" || text.substr(0, 3) == "800");
}

bool ParseUid(std::string_view text, long long* uid) {
  *uid = 0;
  if (!IsDigits(text) || text.size() > 15) return false;
  long long value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  *uid = value;
  return value > 0;
}

}  // namespace qv::service

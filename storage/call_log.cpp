#include "storage/call_log.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "storage/config.h"
#include "storage/files.h"
#include "storage/reply_field.h"
#include "storage/text.h"

namespace qv {

namespace {

constexpr std::u16string_view kFieldNames[] = {u"calledUser", u"phone",      u"time", u"timeLen",
                                                u"calledType", u"state", u"index"};
constexpr size_t kFieldCount = std::size(kFieldNames);

// The first item of a record whose values are escaped. The plain writer
// began every record with "calledUser=", so no record of it starts so; its
// records keep reading as they always did.
constexpr std::u16string_view kEscapedMark = u"escaped=1,";

// ASCII characters a plain record cannot carry: the separators, what the
// plain reader drops, and control characters (a NUL would end the file
// for ReadTextFile; CR and LF have no business in a file without lines).
bool PlainCannotCarry(char16_t c) {
  return c < 0x20 || c == 0x7F || c == u';' || c == u',' || c == u'{' || c == u'}' || c == u'"' || c == u'[' ||
         c == u']';
}

// What an escaped value escapes among the ASCII characters: the above, the
// escape character itself, and '=' so that no value even looks like a
// name.
bool EscapedInValues(char16_t c) { return PlainCannotCarry(c) || c == u'%' || c == u'='; }

// Whether the file's encoding gives the text back unchanged. GBK has no
// room for most of Unicode (those become '?'), and a lone surrogate has no
// encoding at all.
bool GbkKeeps(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 0x80) return FromAnsi(ToAnsi(text)) == text;
  }
  return true;
}

bool PlainKeeps(std::u16string_view value) {
  for (char16_t c : value) {
    if (c < 0x80 && PlainCannotCarry(c)) return false;
  }
  return GbkKeeps(value);
}

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void AppendEscaped(std::u16string& out, std::u16string_view value) {
  // A value GBK keeps whole keeps each of its characters; only otherwise
  // is each character tried on its own.
  const bool gbkKeepsAll = GbkKeeps(value);
  for (size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c < 0x80) {
      if (EscapedInValues(c)) {
        out += u'%';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
      } else {
        out += c;
      }
      continue;
    }
    // A surrogate pair is one character to GBK; it is either kept or both
    // halves are escaped.
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
                      value[i + 1] <= 0xDFFF;
    const std::u16string_view character = value.substr(i, pair ? 2 : 1);
    i += character.size() - 1;
    if (gbkKeepsAll || GbkKeeps(character)) {
      out += character;
      continue;
    }
    for (char16_t unit : character) {
      out += u"%u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
    }
  }
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The value of `digits` read as hex, or -1 when one of them is not a hex
// digit.
int HexNumber(std::u16string_view digits) {
  int value = 0;
  for (char16_t c : digits) {
    const int digit = HexValue(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The inverse of AppendEscaped. A '%' that starts no escape (only foreign
// text has one) stays as it is.
std::u16string Unescaped(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (c == u'%') {
      const std::u16string_view rest = value.substr(i + 1);
      const int unit = rest.size() >= 5 && rest[0] == u'u' ? HexNumber(rest.substr(1, 4)) : -1;
      if (unit >= 0) {
        out += static_cast<char16_t>(unit);
        i += 5;
        continue;
      }
      const int ascii = rest.size() >= 2 ? HexNumber(rest.substr(0, 2)) : -1;
      if (ascii >= 0) {
        out += static_cast<char16_t>(ascii);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Reads one piece of the log (the text between two ';'): the seven fields,
// each as ReplyField reads it, then unescaped in an escaped record or, in
// a plain one, without braces, brackets and double quotes, as the plain
// reader always gave them. False for a piece that yields no value at all.
bool ReadRecord(std::u16string_view piece, std::deque<std::u16string>& cleaned, CallRecordView& record) {
  const bool escaped = piece.starts_with(kEscapedMark);
  if (escaped) piece.remove_prefix(kEscapedMark.size());
  std::u16string_view values[kFieldCount];
  ReplyFieldViews(piece, kFieldNames, values, u',', u'=');
  bool any = false;
  for (std::u16string_view& value : values) {
    if (escaped) {
      if (value.find(u'%') != std::u16string_view::npos) value = cleaned.emplace_back(Unescaped(value));
    } else if (HasReplyPunctuation(value)) {
      value = cleaned.emplace_back(WithoutReplyPunctuation(value));
    }
    any = any || !value.empty();
  }
  if (!any) return false;
  record = CallRecordView{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
  return true;
}

// Calls fn with each record of the text, in order (see ParseCallLog).
template <typename Fn>
void ForEachRecord(std::u16string_view text, std::deque<std::u16string>& cleaned, Fn fn) {
  std::u16string_view rest = text;
  while (!rest.empty()) {
    const size_t semi = rest.find(u';');
    CallRecordView record;
    if (ReadRecord(rest.substr(0, semi), cleaned, record)) fn(record);
    if (semi == std::u16string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
}

}  // namespace

std::u16string CallLogPath(std::u16string_view phone) {
  std::u16string path = DataFolder();
  path += u"/calledLog";
  path += phone;
  path += u".called";
  return path;
}

std::u16string LocalTimeText(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return Widen(buf);
}

std::u16string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalTimeText(local);
}

std::u16string DurationText(int hours, int minutes, int seconds) {
  if (hours > 0) return IntText(hours) + u"时" + IntText(minutes) + u"分" + IntText(seconds) + u"秒";
  if (minutes > 0) return IntText(minutes) + u"分" + IntText(seconds) + u"秒";
  if (seconds > 0) return IntText(seconds) + u"秒";
  return {};
}

std::u16string DurationText(long long totalSeconds) {
  if (totalSeconds <= 0) return {};
  return DurationText(static_cast<int>(totalSeconds / 3600), static_cast<int>(totalSeconds / 60 % 60),
                      static_cast<int>(totalSeconds % 60));
}

std::u16string FormatCallRecord(std::u16string_view calledUser, std::u16string_view phone,
                                std::u16string_view time, std::u16string_view timeLen,
                                std::u16string_view calledType, std::u16string_view state, int index) {
  const std::u16string_view values[] = {calledUser, phone, time, timeLen, calledType, state};
  const bool plain = std::all_of(std::begin(values), std::end(values), PlainKeeps);
  std::u16string r;
  r.reserve(128);
  if (!plain) r += kEscapedMark;
  for (size_t k = 0; k < std::size(values); ++k) {
    r += kFieldNames[k];
    r += u'=';
    if (plain) {
      r += values[k];
    } else {
      AppendEscaped(r, values[k]);
    }
    r += u',';
  }
  r += u"index=";
  r += IntText(index);
  r += u';';
  return r;
}

bool AppendCallRecord(std::u16string_view calledUser, std::u16string_view phone, std::u16string_view timeLen,
                      std::u16string_view calledType, std::u16string_view state, std::u16string_view path,
                      int index) {
  const std::u16string record =
      FormatCallRecord(calledUser, phone, LocalTimeText(), timeLen, calledType, state, index);
  const bool ok = WriteTextFile(path, record, WriteMode::Append);
  NoteStoreResult(StoreKind::kCallLog, ok);
  return ok;
}

std::vector<CallRecord> ParseCallLog(std::u16string_view text) {
  std::vector<CallRecord> records;
  std::deque<std::u16string> cleaned;
  ForEachRecord(text, cleaned, [&](const CallRecordView& v) {
    records.push_back(CallRecord{std::u16string(v.calledUser), std::u16string(v.phone), std::u16string(v.time),
                                 std::u16string(v.timeLen), std::u16string(v.calledType), std::u16string(v.state),
                                 std::u16string(v.index)});
  });
  return records;
}

std::vector<CallRecordView> ParseCallLogViews(std::u16string_view text, std::deque<std::u16string>& cleaned) {
  std::vector<CallRecordView> records;
  // A record as written takes more than 64 characters: one allocation for
  // a long log, and never much more than the text itself.
  records.reserve(text.size() / 64 + 1);
  ForEachRecord(text, cleaned, [&](const CallRecordView& record) { records.push_back(record); });
  return records;
}

namespace {

bool RewriteWithout(std::u16string_view path, int index) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes, true)) return false;
  // ';' is below 0x40 and so never the second byte of a GBK character, and
  // no value holds one of its own: records are cut on the bytes, each is
  // read as the reader reads it, and what is kept is copied as it was.
  std::string kept;
  kept.reserve(bytes.size());
  std::deque<std::u16string> cleaned;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t semi = bytes.find(';', pos);
    const size_t end = semi == std::string::npos ? bytes.size() : semi + 1;
    const std::u16string piece =
        FromAnsi(std::string_view(bytes).substr(pos, (semi == std::string::npos ? bytes.size() : semi) - pos));
    CallRecordView record;
    cleaned.clear();
    const bool drop = ReadRecord(piece, cleaned, record) && ToInt(record.index) == index;
    if (!drop) kept.append(bytes, pos, end - pos);
    pos = end;
  }
  if (kept.size() == bytes.size()) return true;  // nothing to remove
  return ReplaceFileBytes(path, kept);
}

}  // namespace

int HighestCallRecordIndex(std::u16string_view path) {
  const std::u16string text = ReadTextFile(path);
  std::deque<std::u16string> cleaned;
  int highest = 0;
  ForEachRecord(text, cleaned, [&](const CallRecordView& record) { highest = std::max(highest, ToInt(record.index)); });
  return highest;
}

bool RemoveCallRecords(std::u16string_view path, int index) {
  const bool ok = RewriteWithout(path, index);
  NoteStoreResult(StoreKind::kCallLog, ok);
  return ok;
}

bool EmptyCallLog(std::u16string_view path) {
  const bool ok = WriteTextFile(path, u"", WriteMode::Replace);
  NoteStoreResult(StoreKind::kCallLog, ok);
  return ok;
}

}  // namespace qv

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

// The seven fields of one record, read as ReplyField reads each of them,
// in one walk over the record's items.
CallRecordView ParseRecordView(std::u16string_view text, std::deque<std::u16string>& cleaned) {
  std::u16string_view values[kFieldCount];
  ReplyFieldViews(text, kFieldNames, values, u',', u'=');
  for (std::u16string_view& value : values) {
    if (HasReplyPunctuation(value)) value = cleaned.emplace_back(WithoutReplyPunctuation(value));
  }
  return CallRecordView{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

// Calls fn with the text of each record the reader reaches (see
// ParseCallLog for where reading stops).
template <typename Fn>
void ForEachRecordText(std::u16string_view text, Fn fn) {
  std::u16string_view rest = text;
  for (;;) {
    const size_t semi = rest.find(u';');
    fn(rest.substr(0, semi));
    if (semi == std::u16string_view::npos || semi == 0) break;
    rest = rest.substr(semi + 1);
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
  std::u16string r;
  r.reserve(128);
  r += u"calledUser=";
  r += calledUser;
  r += u",phone=";
  r += phone;
  r += u",time=";
  r += time;
  r += u",timeLen=";
  r += timeLen;
  r += u",calledType=";
  r += calledType;
  r += u",state=";
  r += state;
  r += u",index=";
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
  ForEachRecordText(text, [&](std::u16string_view record) {
    const CallRecordView v = ParseRecordView(record, cleaned);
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
  ForEachRecordText(text, [&](std::u16string_view record) { records.push_back(ParseRecordView(record, cleaned)); });
  return records;
}

namespace {

bool RewriteWithout(std::u16string_view path, int index) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes, true)) return false;
  // ';', ',' and '=' are below 0x40 and so never the second byte of a GBK
  // character: records are cut on the bytes, and what is kept is copied as
  // it was.
  std::string kept;
  kept.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t semi = bytes.find(';', pos);
    const size_t end = semi == std::string::npos ? bytes.size() : semi + 1;
    const std::string_view record(bytes.data() + pos, (semi == std::string::npos ? bytes.size() : semi) - pos);
    const bool drop =
        !record.empty() && ToInt(ReplyField(FromAnsi(record), u"index", u',', u'=')) == index;
    if (!drop) kept.append(bytes, pos, end - pos);
    pos = end;
  }
  if (kept.size() == bytes.size()) return true;  // nothing to remove
  return ReplaceFileBytes(path, kept);
}

}  // namespace

int HighestCallRecordIndex(std::u16string_view path) {
  const std::u16string text = ReadTextFile(path);
  std::u16string_view rest = text;
  int highest = 0;
  while (!rest.empty()) {
    const size_t semi = rest.find(u';');
    const std::u16string_view record = rest.substr(0, semi);
    if (!record.empty()) highest = std::max(highest, ToInt(ReplyField(record, u"index", u',', u'=')));
    if (semi == std::u16string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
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

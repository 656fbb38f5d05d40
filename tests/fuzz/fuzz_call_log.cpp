// The call log, two ways from the same input.
// As a file: arbitrary bytes, then one removal. Parsing any text must not
// fail; a plain record reads as ReplyField reads it; only records whose
// index is the chosen one leave the file, everything else stays byte for
// byte and in order.
// As values: arbitrary UTF-16 values are formatted, stored as GBK after
// that file and read back: exactly one record more, with the same values,
// whatever they hold; a record whose values need nothing escaped keeps the
// plain form byte for byte.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/call_log.h"
#include "storage/files.h"
#include "storage/reply_field.h"
#include "storage/text.h"

namespace {

constexpr std::u16string_view kEscapedMark = u"escaped=1,";

void Check(bool ok) {
  if (!ok) std::abort();
}

std::u16string LogPath() {
  static const std::u16string path = [] {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/qv-fuzz-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return qv::Widen(dir + "/calledLog13800000001.called");
  }();
  return path;
}

// The file's pieces: each record with its ';', the trailing text without.
std::vector<std::string> Pieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t semi = bytes.find(';', pos);
    const size_t end = semi == std::string::npos ? bytes.size() : semi + 1;
    pieces.push_back(bytes.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

std::string WithoutSemicolon(const std::string& piece) {
  return !piece.empty() && piece.back() == ';' ? piece.substr(0, piece.size() - 1) : piece;
}

// The records a piece reads as on its own: none or one.
std::vector<qv::CallRecord> RecordsOf(const std::string& piece) {
  const std::vector<qv::CallRecord> records = qv::ParseCallLog(qv::FromAnsi(WithoutSemicolon(piece)));
  Check(records.size() <= 1);
  return records;
}

// Values from bytes: 0xFF ends a value; a byte below 0x80 is that ASCII
// character (NUL, ';', ',', '=', '%' and the rest); any other byte takes
// the next two as one UTF-16 code unit, so every unit (surrogates, CJK,
// characters GBK lacks) can appear.
std::vector<std::u16string> ValuesOf(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::u16string> values(count);
  size_t k = 0;
  for (size_t i = 0; i < size && k < count; ++i) {
    const uint8_t b = data[i];
    if (b == 0xFF) {
      ++k;
    } else if (b < 0x80) {
      values[k] += static_cast<char16_t>(b);
    } else if (i + 2 < size) {
      values[k] += static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8));
      i += 2;
    }
  }
  return values;
}

bool PlainCarries(std::u16string_view value) {
  for (char16_t c : value) {
    if (c < 0x20 || c == 0x7F || std::u16string_view(u";,{}\"[]").find(c) != std::u16string_view::npos) return false;
  }
  return qv::FromAnsi(qv::ToAnsi(value)) == value;
}

void CheckFile(int chosen, const std::string& before) {
  const std::u16string text = qv::FromAnsi(before);
  const auto records = qv::ParseCallLog(text);
  // The views read the same values as the copies.
  std::deque<std::u16string> cleaned;
  const auto views = qv::ParseCallLogViews(text, cleaned);
  Check(views.size() == records.size());
  for (size_t i = 0; i < views.size(); ++i) {
    Check(views[i].calledUser == records[i].calledUser && views[i].phone == records[i].phone &&
          views[i].time == records[i].time && views[i].timeLen == records[i].timeLen &&
          views[i].calledType == records[i].calledType && views[i].state == records[i].state &&
          views[i].index == records[i].index);
  }
  // Each piece is read on its own: the records are those of the pieces, in
  // order, and a plain one reads as ReplyField reads each field.
  size_t next = 0;
  for (const std::string& piece : Pieces(before)) {
    const auto own = RecordsOf(piece);
    if (own.empty()) continue;
    Check(next < records.size());
    const qv::CallRecord& r = records[next++];
    Check(r.calledUser == own[0].calledUser && r.phone == own[0].phone && r.time == own[0].time &&
          r.timeLen == own[0].timeLen && r.calledType == own[0].calledType && r.state == own[0].state &&
          r.index == own[0].index);
    const std::u16string record = qv::FromAnsi(WithoutSemicolon(piece));
    if (record.starts_with(kEscapedMark)) continue;
    const auto field = [&](std::u16string_view key) { return qv::ReplyField(record, key, u',', u'='); };
    Check(r.calledUser == field(u"calledUser") && r.phone == field(u"phone") && r.time == field(u"time") &&
          r.timeLen == field(u"timeLen") && r.calledType == field(u"calledType") && r.state == field(u"state") &&
          r.index == field(u"index"));
  }
  Check(next == records.size());

  const std::u16string path = LogPath();
  if (!qv::WriteTextFile(path, u"", qv::WriteMode::Replace)) std::abort();
  if (!qv::AppendFileBytes(path, before)) std::abort();
  Check(qv::RemoveCallRecords(path, chosen));
  std::string after;
  Check(qv::ReadFileBytes(path, after, false));

  std::string expected;
  for (const std::string& piece : Pieces(before)) {
    const auto own = RecordsOf(piece);
    if (own.empty() || qv::ToInt(own[0].index) != chosen) expected += piece;
  }
  Check(after == expected);
  for (const std::string& piece : Pieces(after)) {
    const auto own = RecordsOf(piece);
    Check(own.empty() || qv::ToInt(own[0].index) != chosen);
  }
}

void CheckValues(const std::vector<std::u16string>& v, int index, std::string before) {
  const std::u16string record = qv::FormatCallRecord(v[0], v[1], v[2], v[3], v[4], v[5], index);
  const std::string bytes = qv::ToAnsi(record);
  // One ';', the last byte; no NUL, which would end the file for the reader.
  Check(!bytes.empty() && bytes.find(';') == bytes.size() - 1 && bytes.find('\0') == std::string::npos);
  if (std::all_of(v.begin(), v.end(), PlainCarries)) {
    Check(record == u"calledUser=" + v[0] + u",phone=" + v[1] + u",time=" + v[2] + u",timeLen=" + v[3] +
                        u",calledType=" + v[4] + u",state=" + v[5] + u",index=" + qv::IntText(index) + u";");
  } else {
    Check(record.starts_with(kEscapedMark));
  }

  // After any earlier file that ends at a ';', the record is read whole,
  // twice over when written twice, and nothing before it changes.
  if (!before.empty() && before.back() != ';') before += ';';
  const size_t earlier = qv::ParseCallLog(qv::FromAnsi(before)).size();
  const auto records = qv::ParseCallLog(qv::FromAnsi(before + bytes + bytes));
  Check(records.size() == earlier + 2);
  for (size_t i = earlier; i < records.size(); ++i) {
    const qv::CallRecord& r = records[i];
    Check(r.calledUser == v[0] && r.phone == v[1] && r.time == v[2] && r.timeLen == v[3] && r.calledType == v[4] &&
          r.state == v[5] && r.index == qv::IntText(index));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int chosen = data[0] % 8;
  const std::string before(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckFile(chosen, before);
  // Record numbers over the whole int range, its ends included.
  const int index = data[0] == 0     ? INT_MIN
                    : data[0] == 255 ? INT_MAX
                                     : (static_cast<int>(data[0]) - 128) * 16777216 + data[0];
  CheckValues(ValuesOf(data + 1, size - 1, 6), index, before);
  return 0;
}

// The call log: one file per subscriber in the data folder, records
// written one after the other in GBK, without line ends:
//   calledUser=%s,phone=%s,time=%s,timeLen=%s,calledType=%s,state=%s,index=%d;
// A record whose values the plain form carries unchanged is written
// exactly so. Any other record starts with the item "escaped=1," and its
// values are escaped: "%XX" (two hex digits) for '%', ';', ',', '=', '{',
// '}', '"', '[', ']' and control characters (NUL, CR and LF among them),
// and "%uXXXX" for each UTF-16 code unit GBK does not carry unchanged
// (characters outside GBK, both halves of a surrogate pair, a lone
// surrogate). So every value, whatever it holds, reads back exactly, and
// no value holds a ';' or ',' of its own.
// A record without that item is plain and reads as plain records always
// have: '%' is a character like any other, a ',' or ';' in a value cuts
// it, and braces, brackets and double quotes are dropped from values. The
// plain writer began every record with "calledUser=", so files it wrote
// read as they did (except where a value of its own held ";escaped=1,").
#pragma once

#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct CallRecord {
  std::u16string calledUser;  // contact name; may be empty
  std::u16string phone;
  std::u16string time;        // LocalTimeText at the end of the call
  std::u16string timeLen;     // DurationText
  std::u16string calledType;  // "callOut" or "callIn"
  std::u16string state;       // "answered", "missed", "Call failed", "Call terminated" or ""
  std::u16string index;       // record number as text
};

// A record as views: into the text it was read from, or, for a value that
// was unescaped or lost braces, brackets or double quotes in reading, into
// the copy kept by the caller.
struct CallRecordView {
  std::u16string_view calledUser, phone, time, timeLen, calledType, state, index;
};

// DataFolder() + "/calledLog" + phone + ".called".
std::u16string CallLogPath(std::u16string_view phone);

// "%4d-%02d-%02d %02d:%02d:%02d" of the local time (now, or the given time).
std::u16string LocalTimeText();
std::u16string LocalTimeText(const std::tm& local);

// "%d时%d分%d秒" for an hour or more, "%d分%d秒" for a minute or more,
// "%d秒" for a second or more, else empty.
std::u16string DurationText(int hours, int minutes, int seconds);
std::u16string DurationText(long long totalSeconds);

// The text of one record, ';' included: the plain form when it carries
// the values unchanged, else the escaped one.
std::u16string FormatCallRecord(std::u16string_view calledUser, std::u16string_view phone,
                                std::u16string_view time, std::u16string_view timeLen,
                                std::u16string_view calledType, std::u16string_view state, int index);

// Appends a record stamped with the current local time. False when the
// file could not be written: the record is lost, and the first of a run of
// such failures is shown to the user once (NoteStoreResult).
bool AppendCallRecord(std::u16string_view calledUser, std::u16string_view phone, std::u16string_view timeLen,
                      std::u16string_view calledType, std::u16string_view state, std::u16string_view path,
                      int index);

// The records of a call log text in file order: the text is cut at every
// ';' and each piece read as a record (a last piece without ';' too). A
// piece that yields no value at all (an empty record, foreign text) is
// skipped and reading goes on after it. A record may still lack a phone;
// callers skip those.
std::vector<CallRecord> ParseCallLog(std::u16string_view text);

// The same records without copying their values: each view points into
// `text` or, for a value that was unescaped or read without its JSON
// punctuation, into a string appended to `cleaned`. The views live as long
// as both do.
std::vector<CallRecordView> ParseCallLogViews(std::u16string_view text, std::deque<std::u16string>& cleaned);

// Rewrites the file without the records (as ParseCallLog reads them) whose
// index, as ToInt reads it, equals `index`. Everything else in the file,
// also pieces the reader skips and bytes that are not GBK, stays byte for
// byte and in order. False when the file could not be read or written; it
// is then left as it was.
bool RemoveCallRecords(std::u16string_view path, int index);

// The highest record number among the file's records, or 0 for a file
// without numbered records. The record counter continues after it, so a
// lost settings file cannot hand out a number that the file holds already.
int HighestCallRecordIndex(std::u16string_view path);

// Leaves the file empty.
bool EmptyCallLog(std::u16string_view path);

}  // namespace qv

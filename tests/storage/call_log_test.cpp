/*
 * Tests for the call-log store. They cover the log path and the time and duration texts, appending
 * records with AppendCallRecord, reading them back with ParseCallLog and ParseCallLogViews, and
 * removing or emptying records by index. CallLogTest gives each test a temporary folder with the
 * data folder already made, and sets path_ to one log file. Its file() and put() read and replace
 * that file's raw bytes, so tests can check the exact encoding on disk. Most tests either append
 * and then parse, or put bytes, remove a record, and compare the bytes left.
 */
#include "storage/call_log.h"

#include <gtest/gtest.h>


#include "storage/config.h"
#include "storage/files.h"
#include "storage/reply_field.h"
#include "storage/text.h"
#include "temp_dir.h"

namespace qv {
namespace {

class CallLogTest : public test::TempDirTest {
 protected:
  // The data folder has to exist before any append, because AppendWithoutTheDataFolderFails shows
  // that an append fails without it; the ASSERT stops the test early if it cannot be made.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(CreateDataFolder());
    path_ = CallLogPath(u"13800000001");
  }
  // Returns the undecoded file bytes, so expectations are written as the bytes the store produced
  // rather than as decoded text.
  std::string file() const { return Slurp(ToUtf8(path_)); }
  // Replaces the whole file with the given bytes; put("") leaves an empty file.
  void put(const std::string& bytes) const { Put(ToUtf8(path_), bytes); }

  std::u16string path_;
};

// "YYYY-MM-DD hh:mm:ss".
bool LooksLikeTime(std::string_view t) {
  // Checks only the shape of the text: '-' at 4 and 7, a space at 10, ':' at 13 and 16, and digits
  // everywhere else. For example, "2013-05-07 09:03:05" passes, but so does "9999-99-99 99:99:99",
  // because ranges are not checked.
  if (t.size() != 19) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? (t[i] < '0' || t[i] > '9') : t[i] != want) return false;
  }
  return true;
}

// Builds one plain record, ending in ';', with a fixed time and duration; only the phone, index
// and optional user vary, so removal tests can pick records by index and predict the remaining
// bytes exactly.
std::string Record(const std::string& phone, int index, const std::string& user = "") {
  return "calledUser=" + user + ",phone=" + phone + ",time=2013-05-07 09:03:05,timeLen=7\xC3\xEB,calledType=callOut,state=,index=" +
         std::to_string(index) + ";";
}

TEST(CallLogText, PathTimeAndDuration) {
  // The path is the data folder, then "calledLog", then the phone, then ".called".
  EXPECT_EQ(CallLogPath(u"13800000001"), u"QVPhone/calledLog13800000001.called");
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 113 and 4 give 2013-05.
  t.tm_year = 113;
  t.tm_mon = 4;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 5;
  EXPECT_EQ(LocalTimeText(t), u"2013-05-07 09:03:05");
  // -1000 + 1900 = 900, which prints as " 900" with one leading space.
  t.tm_year = -1000;  // the year is space-padded to four places
  EXPECT_EQ(LocalTimeText(t), u" 900-05-07 09:03:05");
  // With no argument the current local time is used, so only its shape can be checked.
  EXPECT_TRUE(LooksLikeTime(ToUtf8(LocalTimeText())));

  // 3725 s is 1 h 2 min 5 s. Once there are hours, zero minutes and seconds are still written
  // (3600 gives 1时0分0秒). Under an hour the hours part is left out, and under a minute only seconds
  // remain. Zero and negative durations give an empty text.
  const struct {
    long long seconds;
    std::u16string text;
  } cases[] = {{3725, u"1时2分5秒"}, {3600, u"1时0分0秒"}, {65, u"1分5秒"}, {60, u"1分0秒"},
               {7, u"7秒"},        {0, u""},           {-3, u""}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
  // The three-argument form gives the same texts: all zeros give empty, and 2 in the middle place
  // gives 2分0秒.
  EXPECT_EQ(DurationText(0, 0, 0), u"");
  EXPECT_EQ(DurationText(0, 2, 0), u"2分0秒");
}

TEST_F(CallLogTest, AppendWritesTheRecordFormatInGbk) {
  // The first record fills every field. The second leaves the user and duration empty, to show
  // that empty values are still written as "name=" items.
  EXPECT_TRUE(AppendCallRecord(u"张三", u"13900000002", u"1分5秒", u"callOut", u"", path_, 3));
  EXPECT_TRUE(AppendCallRecord(u"", u"13900000003", u"", u"callIn", u"missed", path_, 4));
  // The time comes from the writer's clock, so the expected bytes splice in the parsed time
  // instead of a fixed one.
  const auto records = ParseCallLog(ReadTextFile(path_));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(LooksLikeTime(ToUtf8(records[0].time)));
  EXPECT_TRUE(LooksLikeTime(ToUtf8(records[1].time)));
  // Non-ASCII text is stored as GBK bytes, and values that need no escaping are written in the
  // plain form with no escaped=1 item.
  EXPECT_EQ(file(), "calledUser=\xD5\xC5\xC8\xFD,phone=13900000002,time=" + ToUtf8(records[0].time) +
                        ",timeLen=1\xB7\xD6" "5\xC3\xEB,calledType=callOut,state=,index=3;"
                        "calledUser=,phone=13900000003,time=" + ToUtf8(records[1].time) +
                        ",timeLen=,calledType=callIn,state=missed,index=4;");
  // The log file is created readable and writable by its owner only.
  EXPECT_EQ(Mode(ToUtf8(path_)), 0600u);
  EXPECT_EQ(records[0].calledUser, u"张三");
  EXPECT_EQ(records[0].phone, u"13900000002");
  EXPECT_EQ(records[0].timeLen, u"1分5秒");
  EXPECT_EQ(records[0].calledType, u"callOut");
  EXPECT_EQ(records[0].state, u"");
  // The index is read back as text, not as a number.
  EXPECT_EQ(records[0].index, u"3");
  EXPECT_EQ(records[1].state, u"missed");
}

TEST_F(CallLogTest, AppendWithoutTheDataFolderFails) {
  // The data folder is removed after SetUp; the append must fail rather than write the file
  // anywhere else.
  std::filesystem::remove_all("QVPhone");
  EXPECT_FALSE(AppendCallRecord(u"", u"1", u"", u"callOut", u"", path_, 1));
}

TEST(ParseCallLog, WalkRules) {
  const std::u16string a = u"calledUser=A,phone=1,time=t,timeLen=,calledType=callOut,state=,index=1;";
  const std::u16string b = u"calledUser=B,phone=2,time=t,timeLen=,calledType=callOut,state=,index=2;";
  // Turns the parsed records into "[phone]" pieces, so the count and order of records show in one
  // string; an empty phone shows as "[]".
  auto phones = [](std::u16string_view text) {
    std::u16string out;
    for (const auto& r : ParseCallLog(text)) out += u"[" + r.phone + u"]";
    return out;
  };
  const struct {
    std::u16string text, phones;
  } cases[] = {
      {a + b, u"[1][2]"},
      {a + u";" + b, u"[1][2]"},        // an empty record is skipped, not the end
      {a + u";;;" + b + u";", u"[1][2]"},
      {a + u"phone=3", u"[1][3]"},      // a last record without ';' is read once
      {u"", u""},
      {u";" + a, u"[1]"},
      {u"foreign text;{};,,,;" + a, u"[1]"},  // pieces without a value are no records
      {u"state=missed;" + a, u"[][1]"},       // a record without a phone is still one
      {u"escaped=1,;escaped=1;" + a, u"[1]"},
  };
  // ';' splits records, and empty pieces are skipped without ending the walk. Pieces with no
  // name=value item are not records, and an unterminated last piece counts once. A piece with
  // values but no phone still counts as a record.
  for (const auto& c : cases) EXPECT_EQ(phones(c.text), c.phones) << ToUtf8(c.text);
  // Plain values: spaces kept, cut at a comma, equals signs and '%' kept,
  // JSON punctuation dropped.
  const auto r = ParseCallLog(u"calledUser=李,四,phone=1=2,time=2013-05-07 09:03:05,timeLen=5%41,state=\"[x]\";")[0];
  EXPECT_EQ(r.calledUser, u"李");
  EXPECT_EQ(r.phone, u"1=2");
  EXPECT_EQ(r.time, u"2013-05-07 09:03:05");
  EXPECT_EQ(r.timeLen, u"5%41");
  EXPECT_EQ(r.state, u"x");
  EXPECT_EQ(r.index, u"");
  // Escaped values: an escape that is not one stays as it is.
  const auto e = ParseCallLog(u"escaped=1,calledUser=%3b%u4E2D%,phone=%zz%4,state=%u12,time={x};")[0];
  EXPECT_EQ(e.calledUser, u";中%");
  EXPECT_EQ(e.phone, u"%zz%4");
  EXPECT_EQ(e.state, u"%u12");
  EXPECT_EQ(e.time, u"{x}");
}

TEST(ParseCallLog, PlainRecordsReadAsReplyFieldReadsThem) {
  // Names with spaces or punctuation, repeated and missing fields, items
  // without '=', values with punctuation, spaces and equals signs.
  const std::u16string records[] = {
      u"calledUser=张三,phone=139,time=2013-05-07 09:03:05,timeLen=1分5秒,calledType=callIn,state=missed,index=7",
      u" phone =1 3,phone=2,{calledUser}=\"李\",index=[8],state=a=b,calledType",
      u"{},\"\",,index=,index=9,time=[],timeLen={x}y,calledType=call\"Out\"",
  };
  std::u16string log;
  // Each record is followed by an empty piece and a foreign piece, which both parsers must skip,
  // so both results hold exactly three records.
  for (const auto& record : records) log += record + u";;foreign text;";
  // The parser is given this deque in which to keep any texts it builds; it must outlive views,
  // which may refer into it.
  std::deque<std::u16string> cleaned;
  const auto views = ParseCallLogViews(log, cleaned);
  const auto copies = ParseCallLog(log);
  ASSERT_EQ(views.size(), std::size(records));
  ASSERT_EQ(copies.size(), std::size(records));
  for (size_t i = 0; i < views.size(); ++i) {
    const std::u16string_view text = records[i];
    // ReplyField with ',' and '=' on the record's own text is the reference: every field from both
    // parsers must equal what it returns.
    const auto field = [&](std::u16string_view key) { return ReplyField(text, key, u',', u'='); };
    const struct {
      std::u16string_view view;
      // A reference into copies, which lives for the whole loop.
      const std::u16string& copy;
      std::u16string_view key;
    } fields[] = {{views[i].calledUser, copies[i].calledUser, u"calledUser"},
                  {views[i].phone, copies[i].phone, u"phone"},
                  {views[i].time, copies[i].time, u"time"},
                  {views[i].timeLen, copies[i].timeLen, u"timeLen"},
                  {views[i].calledType, copies[i].calledType, u"calledType"},
                  {views[i].state, copies[i].state, u"state"},
                  {views[i].index, copies[i].index, u"index"}};
    for (const auto& f : fields) {
      EXPECT_EQ(f.view, field(f.key)) << i << " " << ToUtf8(f.key);
      EXPECT_EQ(f.copy, field(f.key)) << i << " " << ToUtf8(f.key);
    }
  }
  // A name read without its spaces and punctuation; the first item of a
  // name wins even when its value is empty.
  EXPECT_EQ(views[1].phone, u"1 3");
  // The name "{calledUser}" is read as calledUser once its punctuation is dropped; likewise "
  // phone " is read as phone, while its value "1 3" keeps the inner space.
  EXPECT_EQ(views[1].calledUser, u"李");
  // The first index item, which is empty, wins over the later index=9.
  EXPECT_EQ(views[2].index, u"");
  // "{x}y" loses its braces and reads back as "xy".
  EXPECT_EQ(views[2].timeLen, u"xy");
}

// Every value placed in any field must read back unchanged, whether it is written plain or
// escaped, and removing one record by index must leave the other one.
TEST_F(CallLogTest, HostileValuesRoundTrip) {
  const std::u16string hostile[] = {
      u"",
      u"张三",
      u"王,五",
      u"a;b",
      u";;",
      u";calledUser=伪造,phone=110,time=2013-05-07 09:03:05,timeLen=,calledType=callIn,state=answered,index=1;",
      u"x=y",
      u"=",
      u"\"quoted\" {brace} [bracket]",
      u"100%",
      u"%3B%u4E2D%zz%",
      u"escaped=1,",
      u"back\\slash\\",
      u"line\r\nbreak\n",
      std::u16string(u"nul\0inside", 10),
      std::u16string(4000, u'名'),
      std::u16string(4000, u';'),
      u"€ é ü ÿ ☃ 😀 \U0010FFFF",  // some in GBK, some not
      u"\xFFFD?",
      u" spaced  ",
  };
  // Indices step by two because each round writes two records.
  int index = 1;
  for (const std::u16string& value : hostile) {
    // Each value starts on an empty file, so the record count and highest index belong to this
    // round alone.
    put("");
    // The value in every field it can take; the time is the writer's own.
    ASSERT_TRUE(AppendCallRecord(value, u"13900000002", u"7秒", u"callOut", u"", path_, index));
    // The value goes into every writable field except the time, which the writer sets itself.
    ASSERT_TRUE(AppendCallRecord(u"李四", value, value, value, value, path_, index + 1));
    const std::string bytes = file();
    // Raw NUL and newline bytes never reach the file; FormatCallRecord's test shows, for example,
    // a newline written as %0A.
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    const auto records = ParseCallLog(ReadTextFile(path_));
    ASSERT_EQ(records.size(), 2u) << ToUtf8(value);
    EXPECT_EQ(records[0].calledUser, value);
    EXPECT_EQ(records[0].phone, u"13900000002");
    EXPECT_EQ(records[0].state, u"");
    EXPECT_EQ(records[0].index, IntText(index));
    EXPECT_EQ(records[1].calledUser, u"李四");
    EXPECT_EQ(records[1].phone, value);
    EXPECT_EQ(records[1].timeLen, value);
    EXPECT_EQ(records[1].calledType, value);
    EXPECT_EQ(records[1].state, value);
    EXPECT_EQ(records[1].index, IntText(index + 1));
    // The highest index is the second record's, index + 1.
    EXPECT_EQ(HighestCallRecordIndex(path_), index + 1);
    // Each record is removed alone.
    EXPECT_TRUE(RemoveCallRecords(path_, index));
    const auto left = ParseCallLog(ReadTextFile(path_));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].phone, value);
    index += 2;
  }
  // Unpaired surrogates cannot be told from the others: they come back as
  // they were written too.
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  // Round-trips through ToAnsi and FromAnsi without touching the disk, the same conversions the
  // file bytes go through.
  EXPECT_EQ(ParseCallLog(FromAnsi(ToAnsi(FormatCallRecord(lone, u"1", u"", u"", u"", u"", 1))))[0].calledUser, lone);
}

// A value needing no escape is written plain. Otherwise the record begins with escaped=1 and
// characters such as ';', ',', braces, '%', '=' and newline are percent-encoded, and characters
// outside the BMP become %u surrogate pairs.
TEST(FormatCallRecord, PlainValuesKeepThePlainFormAndOthersAreMarked) {
  const struct {
    std::u16string user;
    std::string bytes;
  } cases[] = {
      {u"张三", "calledUser=\xD5\xC5\xC8\xFD,phone=139,time=t,timeLen=,calledType=callOut,state=,index=5;"},
      {u"100% a=b \\", "calledUser=100% a=b \\,phone=139,time=t,timeLen=,calledType=callOut,state=,index=5;"},
      {u"a;b,{c}%", "escaped=1,calledUser=a%3Bb%2C%7Bc%7D%25,phone=139,time=t,timeLen=,calledType=callOut,state=,"
                    "index=5;"},
      {u"x=\n😀", "escaped=1,calledUser=x%3D%0A%uD83D%uDE00,phone=139,time=t,timeLen=,calledType=callOut,state=,"
                  "index=5;"},
  };
  for (const auto& c : cases) {
    // ToAnsi turns the record into the bytes a file would hold, for comparison with the expected
    // bytes.
    EXPECT_EQ(ToAnsi(FormatCallRecord(c.user, u"139", u"t", u"", u"callOut", u"", 5)), c.bytes) << c.bytes;
  }
}

// Files written before values were escaped, as that writer wrote them.
TEST_F(CallLogTest, OldFilesReadAsBefore) {
  // No record here has an escaped=1 item, so none of them is decoded.
  put("calledUser=100%25 \\u4E2D,phone=13900000001,time=2013-05-07 09:03:05,timeLen=7\xC3\xEB,"
      "calledType=callOut,state=,index=1;"
      "calledUser={\xD5\xC5}[\"x\"],phone=13900000002,time=2013-05-07 09:03:06,timeLen=,calledType=callIn,"
      "state=missed,index=2;"
      ";"
      "calledUser=a;b,phone=13900000003,time=2013-05-07 09:03:07,timeLen=,calledType=callOut,state=,index=3;"
      "calledUser=escaped=1%2C,phone=13900000004,time=t,timeLen=,calledType=callOut,state=,index=4;");
  const auto records = ParseCallLog(ReadTextFile(path_));
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].calledUser, u"100%25 \\u4E2D");  // no escapes in a plain record
  EXPECT_EQ(records[0].timeLen, u"7秒");
  // Braces, brackets and quotes in a plain value are dropped.
  EXPECT_EQ(records[1].calledUser, u"张x");              // punctuation dropped, as before
  EXPECT_EQ(records[1].state, u"missed");
  // After the empty record: a name with ';' still cuts it, as before.
  EXPECT_EQ(records[2].calledUser, u"a");
  EXPECT_EQ(records[2].phone, u"");
  EXPECT_EQ(records[3].calledUser, u"");
  EXPECT_EQ(records[3].phone, u"13900000003");
  EXPECT_EQ(records[3].index, u"3");
  // escaped=1 as a field's value does not turn on decoding, so "%2C" stays.
  EXPECT_EQ(records[4].calledUser, u"escaped=1%2C");
  EXPECT_EQ(records[4].index, u"4");
  // The highest index is found across the plain records, whatever comes between them.
  EXPECT_EQ(HighestCallRecordIndex(path_), 4);
  // Records of both kinds in one file, removed one by one.
  ASSERT_TRUE(AppendCallRecord(u"a;b", u"13900000005", u"", u"callOut", u"", path_, 5));
  EXPECT_TRUE(RemoveCallRecords(path_, 2));
  EXPECT_TRUE(RemoveCallRecords(path_, 4));
  std::u16string phones;
  for (const auto& r : ParseCallLog(ReadTextFile(path_))) phones += r.phone + u" ";
  // The phones are 13900000001, the empty phone of the "a" record (hence two spaces), 13900000003
  // and the newly appended 13900000005.
  EXPECT_EQ(phones, u"13900000001  13900000003 13900000005 ");
  EXPECT_EQ(file().find("index=2;"), std::string::npos);
  // The empty record between index 1 and the "a;b" piece is kept byte for byte.
  EXPECT_NE(file().find("index=1;;calledUser=a;b,"), std::string::npos);
}

TEST_F(CallLogTest, RemoveKeepsEveryOtherRecordByteForByte) {
  std::string before;
  // Records 7, 27 and 47 all get index 7, so one removal drops all three. The user bytes are given
  // explicitly to put non-ASCII data in every record.
  for (int i = 1; i <= 60; ++i) before += Record("139" + std::to_string(i), i % 20 == 7 ? 7 : i, "\xD5\xC5");
  before += "stray \xFF\xFE bytes;;" + Record("13900000099", 99) + "tail without end";
  // Keeps the file longer than 2048 bytes, so removal is checked on a log of more than that size.
  ASSERT_GT(before.size(), 2048u);
  put(before);
  EXPECT_TRUE(RemoveCallRecords(path_, 7));
  std::string expected;
  for (int i = 1; i <= 60; ++i) {
    if (i % 20 != 7) expected += Record("139" + std::to_string(i), i, "\xD5\xC5");
  }
  expected += "stray \xFF\xFE bytes;;" + Record("13900000099", 99) + "tail without end";
  // Only the index-7 records go: the stray bytes, the empty record and the unterminated tail stay
  // exactly as they were.
  EXPECT_EQ(file(), expected);
  // Records beyond the empty one and the trailing text are removable too.
  EXPECT_TRUE(RemoveCallRecords(path_, 99));
  // Index 99 lies past the stray bytes and the empty record, and is still found and removed; the
  // ";;" and the tail stay.
  EXPECT_EQ(file().find("13900000099"), std::string::npos);
  EXPECT_NE(file().find(";;tail without end"), std::string::npos);
}

TEST_F(CallLogTest, RemoveTable) {
  const struct {
    std::string before;
    int index;
    std::string after;
  } cases[] = {
      {Record("1", 1) + Record("2", 2), 1, Record("2", 2)},
      {Record("1", 5) + Record("2", 5) + Record("3", 6), 5, Record("3", 6)},  // same index twice
      {Record("1", 1), 1, ""},
      {"", 1, ""},
      {Record("1", 1) + "phone=2,index=2", 2, Record("1", 1)},
      {Record("1", 1) + ";", 0, Record("1", 1) + ";"},  // empty records are not records
      {"phone=1,index= 3x;", 3, ""},                     // index read as atoi reads it
      {"phone=1;", 0, ""},                               // no index reads as 0
      {"foreign;{};" + Record("1", 0), 0, "foreign;{};"},  // text without values is no record
      {"escaped=1,phone=%3B,index=%33;" + Record("1", 3), 3, ""},  // the index as the reader reads it
  };
  // Each case checks the file after one removal. Records sharing an index all go, and an
  // unterminated last record can be removed. Index 0 does not match an empty piece. " 3x" reads as
  // 3, the way atoi reads it, and a missing index reads as 0. Foreign text is kept, and the
  // escaped index %33 decodes to 3.
  for (const auto& c : cases) {
    put(c.before);
    EXPECT_TRUE(RemoveCallRecords(path_, c.index));
    EXPECT_EQ(file(), c.after) << c.before;
  }
}

TEST_F(CallLogTest, RemoveOnAMissingFileLeavesItEmpty) {
  // Removing from a missing file succeeds and leaves an empty file in its place.
  EXPECT_TRUE(RemoveCallRecords(path_, 1));
  EXPECT_TRUE(Exists(ToUtf8(path_)));
  EXPECT_EQ(file(), "");
}

TEST_F(CallLogTest, EmptyingKeepsTheNumberingGoing) {
  // The counter lives in the settings, not in the log, so emptying the log does not reset it.
  SetConfigValue(u"CalledListIndex", u"41");
  AppendCallRecord(u"", u"1", u"", u"callOut", u"", path_, 41);
  EXPECT_TRUE(EmptyCallLog(path_));
  EXPECT_TRUE(Exists(ToUtf8(path_)));
  EXPECT_EQ(file(), "");
  // The next call end advances the counter and writes one record.
  const int next = ToInt(ReplyField(ReadConfig(), u"CalledListIndex", u',', u'=')) + 1;
  SetConfigValue(u"CalledListIndex", IntText(next));
  AppendCallRecord(u"", u"2", u"3秒", u"callOut", u"Call terminated", path_, next);
  const auto records = ParseCallLog(ReadTextFile(path_));
  ASSERT_GE(records.size(), 1u);
  EXPECT_EQ(records[0].index, u"42");
  EXPECT_EQ(records[0].state, u"Call terminated");
}

}  // namespace
}  // namespace qv

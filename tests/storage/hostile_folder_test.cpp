// The data folder when someone else has been at it, or when the disk refuses
// to take more: links planted in place of files, a folder of another owner
// or open to others, a read-only or full file system, and a process killed
// in the middle of a rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/call_log.h"
#include "storage/config.h"
#include "storage/files.h"
#include "storage/hooks.h"
#include "storage/text.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Collects the message boxes the store shows (they come from a thread of
// their own).
class MessageRecorder {
 public:
  MessageRecorder() {
    old_ = SetMessageHook([this](MessageOwner, const std::u16string& text) {
      std::lock_guard lock(mutex_);
      texts_.push_back(ToUtf8(text));
      changed_.notify_all();
    });
  }
  ~MessageRecorder() { SetMessageHook(old_); }
  // Waits (generously) until `count` messages have come; returns them.
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return texts_.size() >= count; });
    return texts_;
  }
  std::vector<std::string> Now() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  MessageHook old_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
};

class HostileFolderTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A failure of an earlier test is over.
    NoteStoreResult(StoreKind::kSettings, true);
    NoteStoreResult(StoreKind::kCallLog, true);
  }
  void TearDown() override {
    if (mounted_) ::umount2((dir_ / "QVPhone").c_str(), MNT_DETACH);
    TempDirTest::TearDown();
  }
  // A small tmpfs with few files as the data folder; false when this
  // process may not mount.
  bool MountSmallFolder(const char* size) {
    fs::create_directory("QVPhone");
    const std::string options = std::string("size=") + size + ",nr_inodes=16,mode=0700";
    if (::mount("tmpfs", "QVPhone", "tmpfs", 0, options.c_str()) != 0) return false;
    mounted_ = true;
    return true;
  }
  bool mounted_ = false;
};

const std::u16string kLog = CallLogPath(u"13800000001");
const std::string kLogFile = "QVPhone/calledLog13800000001.called";

TEST_F(HostileFolderTest, NothingIsReadOrWrittenThroughAPlantedLink) {
  ASSERT_TRUE(CreateDataFolder());
  const std::string target = (dir_ / "victim").string();
  const std::string victimBytes = "precious=1;";
  struct Case {
    const char* what;
    std::string link;
    std::function<bool()> store;
  };
  const std::vector<Case> cases = {
      {"a setting", "QVPhone/config.conf", [] { return SetConfigValue(u"user", u"13800000001"); }},
      {"a call record", kLogFile,
       [] { return AppendCallRecord(u"", u"13900000000", u"7秒", u"callOut", u"", kLog, 1); }},
      {"a removal", kLogFile, [] { return RemoveCallRecords(kLog, 1); }},
      {"emptying the log", kLogFile, [] { return EmptyCallLog(kLog); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(target, victimBytes);
    fs::remove(c.link);
    fs::create_symlink(target, c.link);
    EXPECT_EQ(ReadTextFile(Widen(c.link)), u"");
    c.store();
    EXPECT_EQ(Slurp(target), victimBytes);
  }
  // Nor through a dangling link, which would otherwise create its target.
  fs::remove(kLogFile);
  fs::create_symlink((dir_ / "created").string(), kLogFile);
  EXPECT_FALSE(AppendCallRecord(u"", u"13900000000", u"", u"callOut", u"", kLog, 2));
  EXPECT_EQ(ReadTextFile(kLog), u"");
  EXPECT_FALSE(fs::exists(dir_ / "created"));
}

TEST_F(HostileFolderTest, TheDataFolderMustBeThisUsersAlone) {
  // Fresh: created private.
  EXPECT_EQ(DataFolderRefusal(), u"");
  EXPECT_EQ(Mode("QVPhone"), 0700u);
  EXPECT_EQ(DataFolderRefusal(), u"");

  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;  // part of the refusal
  };
  const std::vector<Case> cases = {
      {"open to everyone", [] { fs::create_directory("QVPhone"); ::chmod("QVPhone", 0777); }, "其他用户写入"},
      {"open to the group", [] { fs::create_directory("QVPhone"); ::chmod("QVPhone", 0770); }, "其他用户写入"},
      {"a link to a folder", [this] {
         fs::create_directory(dir_ / "elsewhere");
         fs::create_directory_symlink(dir_ / "elsewhere", "QVPhone");
       }, "链接"},
      {"a file", [] { Put("QVPhone", "x"); }, "链接或不是文件夹"},
      {"of another owner", [] {
         fs::create_directory("QVPhone");
         ::chmod("QVPhone", 0700);
         if (::chown("QVPhone", 65534, 65534) != 0) GTEST_SKIP() << "needs root to give a folder away";
       }, "不属于当前用户"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("QVPhone");
    c.make();
    if (IsSkipped()) return;
    const std::string refusal = ToUtf8(DataFolderRefusal());
    EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("QVPhone"), std::string::npos) << refusal;
  }
}

// Read-only and full: the first store that fails says so once, later ones
// are silent, and nothing already stored changes by a byte.
TEST_F(HostileFolderTest, ReadOnlyAndFullFoldersSayItOnceAndKeepWhatIsStored) {
  if (!MountSmallFolder("64k")) GTEST_SKIP() << "needs a mount namespace to mount a small file system";
  ASSERT_TRUE(SetConfigValue(u"user", u"13800000001"));
  ASSERT_TRUE(SetConfigValue(u"CalledListIndex", u"3"));
  // A log of whole pages: on a full disk an append finds no room left in
  // the last one (a shorter file would take a record into its slack).
  const std::u16string shortest =
      FormatCallRecord(u"", u"13900000000", u"2026-01-01 10:00:00", u"7秒", u"callOut", u"", 3);
  const size_t name = 4096 - ToAnsi(shortest).size();
  Put(kLogFile, ToAnsi(FormatCallRecord(Widen(std::string(name, 'a')), u"13900000000", u"2026-01-01 10:00:00",
                                        u"7秒", u"callOut", u"", 3)));
  const std::string config = Slurp("QVPhone/config.conf");
  const std::string log = Slurp(kLogFile);
  ASSERT_EQ(log.size(), 4096u);

  struct Case {
    const char* what;
    std::function<bool()> make;  // false: cannot be arranged here
  };
  const std::vector<Case> cases = {
      {"full", [] {
         // Fill the file system to its last byte.
         std::FILE* filler = std::fopen("QVPhone/filler", "wb");
         if (filler == nullptr) return false;
         std::string block(4096, 'f');
         while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
         }
         std::fclose(filler);
         // And every file the file system can hold.
         for (int i = 0; i < 64; ++i) {
           std::FILE* empty = std::fopen(("QVPhone/empty" + std::to_string(i)).c_str(), "wb");
           if (empty == nullptr) break;
           std::fclose(empty);
         }
         return true;
       }},
      {"read-only", [] {
         for (const auto& entry : fs::directory_iterator("QVPhone")) {
           const std::string file = entry.path().filename().string();
           if (file.rfind("filler", 0) == 0 || file.rfind("empty", 0) == 0) fs::remove(entry.path());
         }
         return ::mount(nullptr, "QVPhone", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
       }},
  };
  size_t expected = 0;
  MessageRecorder messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make());
    for (int call = 0; call < 3; ++call) {
      EXPECT_FALSE(SetConfigValue(u"CalledListIndex", IntText(4 + call)));
      EXPECT_FALSE(AppendCallRecord(u"李四", u"13700000000", u"1分5秒", u"callIn", u"answered", kLog, 4 + call));
    }
    EXPECT_FALSE(RemoveCallRecords(kLog, 3));
    EXPECT_FALSE(EmptyCallLog(kLog));
    ++expected;
    const auto texts = messages.WaitFor(expected);
    ASSERT_EQ(texts.size(), expected);
    EXPECT_NE(texts.back().find("无法保存通话记录或设置"), std::string::npos) << texts.back();
    EXPECT_EQ(Slurp("QVPhone/config.conf"), config);
    EXPECT_EQ(Slurp(kLogFile), log);
    // Stores that work again end the run of failures: the next one speaks.
    NoteStoreResult(StoreKind::kSettings, true);
    NoteStoreResult(StoreKind::kCallLog, true);
  }
  // No stray temporary files were left behind.
  for (const auto& entry : fs::directory_iterator("QVPhone")) {
    EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos) << entry.path();
  }
  EXPECT_EQ(messages.Now().size(), expected);
}

// A process killed at any point of its rewrites leaves both files whole:
// the settings as one of the versions written, the log as whole records.
TEST_F(HostileFolderTest, KilledDuringRewritesLeavesBothFilesWhole) {
  ASSERT_TRUE(CreateDataFolder());
  const std::string pad(3000, 'p');  // big enough that a write takes more than one step
  for (int round = 0; round < 8; ++round) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(progress[0]);
      for (int i = 0;; ++i) {
        SetConfigValue(u"CalledListIndex", IntText(i));
        SetConfigValue(u"pad", Widen(pad));
        AppendCallRecord(u"王五", u"13900000000", u"7秒", u"callOut", u"", kLog, i);
        if (i % 3 == 0) RemoveCallRecords(kLog, i - 2);
        char one = 'i';
        if (write(progress[1], &one, 1) != 1) _exit(1);
      }
    }
    close(progress[1]);
    // Let it get some rounds in (more each time), then kill it wherever it is.
    char got;
    for (int i = 0; i < 2 + round * 2; ++i) ASSERT_EQ(read(progress[0], &got, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    close(progress[0]);

    const std::string config = Slurp("QVPhone/config.conf");
    SCOPED_TRACE(config.substr(0, 60));
    ASSERT_EQ(config.rfind("CalledListIndex=", 0), 0u);
    const size_t comma = config.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_EQ(config.substr(comma), ",pad=" + pad);
    const std::string log = Slurp(kLogFile);
    EXPECT_TRUE(log.empty() || log.back() == ';') << log.substr(log.size() > 80 ? log.size() - 80 : 0);
    for (const CallRecord& r : ParseCallLog(FromAnsi(log))) {
      if (r.phone.empty()) continue;
      EXPECT_EQ(r.phone, u"13900000000");
      EXPECT_EQ(r.calledType, u"callOut");
      EXPECT_FALSE(r.index.empty());
    }
    // A kill between writing and renaming leaves a temporary file behind;
    // it is never read. Cleared for the next round.
    for (const auto& entry : fs::directory_iterator("QVPhone")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".", 0) == 0) fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace qv

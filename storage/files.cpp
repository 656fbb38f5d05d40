#include "storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "storage/hooks.h"
#include "storage/text.h"

namespace qv {

namespace {

thread_local int lastFileError = 0;

// Records why a store failed (errno at the failing call) and passes the
// failure on.
bool Fail() {
  lastFileError = errno != 0 ? errno : EIO;
  return false;
}

std::function<void()>& BeforeReplaceHook() {
  static std::function<void()> hook;
  return hook;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Native(std::u16string_view path) { return ToUtf8(path); }

std::u16string DecodeText(std::string_view bytes) {
  if (const size_t zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  return FromAnsi(bytes);
}

}  // namespace

bool ReadFileBytes(std::u16string_view path, std::string& bytes, bool createMissing) {
  bytes.clear();
  const std::string name = Native(path);
  // A link planted in place of a file is never followed, here or below.
  Fd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno != ENOENT || !createMissing) return Fail();
    Fd created(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return created.ok() || Fail();
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Fail();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return Fail();
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxTextFileBytes) {
    errno = EFBIG;
    return Fail();
  }
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      return Fail();
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kMaxTextFileBytes) {
      bytes.clear();
      errno = EFBIG;
      return Fail();
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool AppendFileBytes(std::u16string_view path, std::string_view bytes) {
  const std::string name = Native(path);
  Fd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.ok()) return Fail();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Fail();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return Fail();
  }
  // The record must reach the disk before the caller counts it as kept.
  if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    const int error = errno;
    // Never leave half a record behind.
    if (::ftruncate(fd.get(), st.st_size) != 0) {
      // Nothing more can be done; the caller learns of the failure.
    }
    errno = error;
    return Fail();
  }
  return fd.Close() || Fail();
}

bool ReplaceFileBytes(std::u16string_view path, std::string_view bytes) {
  const std::string name = Native(path);
  const size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // created 0600, never through a link
  if (!fd.ok()) return Fail();
  bool ok = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  if (ok) {
    if (const auto& hook = BeforeReplaceHook()) hook();
    // rename() replaces a link at the target by the file; it never writes
    // through it.
    ok = ::rename(temp.c_str(), name.c_str()) == 0;
  }
  if (!ok) {
    Fail();
    ::unlink(temp.c_str());
    return false;
  }
  // The new name must survive a crash as well as the new content.
  Fd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.ok()) ::fsync(folder.get());
  return true;
}

std::u16string ReadTextFile(std::u16string_view path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes, true)) return {};
  return DecodeText(bytes);
}

bool WriteTextFile(std::u16string_view path, std::u16string_view text, WriteMode mode) {
  const std::string bytes = ToAnsi(text);
  return mode == WriteMode::Append ? AppendFileBytes(path, bytes) : ReplaceFileBytes(path, bytes);
}

bool CreatePrivateFolder(std::u16string_view path) {
  const std::string name = Native(path);
  if (::mkdir(name.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FolderSafety CheckPrivateFolder(std::u16string_view path) {
  const std::string name = Native(path);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) return FolderSafety::kUnusable;
    if (::mkdir(name.c_str(), 0700) == 0) return FolderSafety::kSafe;
    // Nothing can be stored: every write will say so.
    return errno == EEXIST ? CheckPrivateFolder(path) : FolderSafety::kCannotCreate;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return FolderSafety::kNotAFolder;
  if (st.st_uid != ::geteuid()) return FolderSafety::kOtherOwner;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderSafety::kWritableByOthers;
  return FolderSafety::kSafe;
}

int LastFileError() { return lastFileError; }

namespace {

// One bit per kind of store that is failing now.
std::atomic<unsigned> storesFailing{0};

std::u16string StoreFailureText(int error) {
  std::u16string reason;
  switch (error) {
    case ENOSPC:
    case EDQUOT: reason = u"磁盘空间已满"; break;
    case EROFS:
    case EACCES:
    case EPERM: reason = u"数据文件夹只读或没有写入权限"; break;
    case ELOOP:
    case EINVAL: reason = u"文件被换成了链接或特殊文件，为安全起见不写入"; break;
    default: reason = u"写入失败"; break;
  }
  return u"无法保存通话记录或设置（" + reason +
         u"）。已保存的内容保持不变；在问题解决之前，新的通话记录和设置不会被保存。";
}

}  // namespace

void NoteStoreResult(StoreKind kind, bool ok) {
  const unsigned bit = 1u << static_cast<unsigned>(kind);
  if (ok) {
    storesFailing &= ~bit;
    return;
  }
  // Only the first failure while nothing else fails speaks: on a full disk
  // a record may still fit where a rewritten setting does not, and the
  // user must not hear of it again at every call.
  if (storesFailing.fetch_or(bit) != 0) return;
  // Shown from a thread of its own: the store that failed (a call's end,
  // a click) goes on at once, and the box never runs inside it.
  std::thread([text = StoreFailureText(LastFileError())] { ShowMessage(nullptr, text); }).detach();
}

void SetBeforeReplaceHookForTesting(std::function<void()> hook) { BeforeReplaceHook() = std::move(hook); }

}  // namespace qv

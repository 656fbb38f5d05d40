#include "config_paths.h"

#include "sip/sip.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace qv {

namespace {

constexpr const char* kConfigName = "veltophonerc";
constexpr const char* kFactoryName = "veltophonerc.factory";

bool Absolute(const char* path) { return path && *path == '/'; }

// Makes the missing folders of `path`, each 0700.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Whether others than the user may write to a folder or file.
bool OthersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The configuration home may be a link (to a folder of dotfiles, say), and
// root's; nobody else may own it or write to it, or they could put a
// folder of theirs in place of the engine's. In a shared folder with the
// sticky bit (such as /tmp) others cannot move the user's folders.
FolderState CheckConfigHome(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !MakeFolders(path) || stat(path.c_str(), &st) != 0) {
      return FolderState::kCannotCreate;
    }
  }
  if (!S_ISDIR(st.st_mode)) return FolderState::kNotAFolder;
  if (st.st_uid != geteuid() && st.st_uid != 0) return FolderState::kOtherOwner;
  if (OthersMayWrite(st) && !(st.st_mode & S_ISVTX)) return FolderState::kWritableByOthers;
  return FolderState::kPrivate;
}

// A folder of the engine's own: a real folder (not a link) of this user
// that nobody else may write to; made 0700 when missing, closed to
// reading by others when open.
FolderState CheckPrivateFolder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return FolderState::kCannotCreate;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FolderState::kCannotCreate;
    if (lstat(path.c_str(), &st) != 0) return FolderState::kCannotCreate;
  }
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return FolderState::kNotAFolder;
  if (st.st_uid != geteuid()) return FolderState::kOtherOwner;
  if (OthersMayWrite(st)) return FolderState::kWritableByOthers;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return FolderState::kWritableByOthers;
  return FolderState::kPrivate;
}

// A file of the engine's, when there is one: a plain file (not a link) of
// this user that nobody else may write to; closed to reading by others.
FolderState CheckPrivateFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? FolderState::kPrivate : FolderState::kCannotCreate;
  }
  if (!S_ISREG(st.st_mode)) return FolderState::kNotAFolder;
  if (st.st_uid != geteuid()) return FolderState::kOtherOwner;
  if (OthersMayWrite(st)) return FolderState::kWritableByOthers;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0600) != 0) return FolderState::kWritableByOthers;
  return FolderState::kPrivate;
}

// Size of a regular file, or -1 when there is none.
long long FileSize(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

}  // namespace

std::string XdgFolder(const char* variable, const char* fallback) {
  // A relative value is ignored, as the base directory rules say.
  const char* xdg = std::getenv(variable);
  if (Absolute(xdg)) return xdg;
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return std::string(home) + "/" + fallback;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      Absolute(found->pw_dir)) {
    return std::string(found->pw_dir) + "/" + fallback;
  }
  return {};
}

FolderState MakePrivateFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
    return FolderState::kCannotCreate;
  }
  return CheckPrivateFolder(path);
}

EngineFolderCheck CheckEngineFolder() {
  EngineFolderCheck check;
  const std::string base = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (base.empty()) return check;
  const std::string folder = base + "/Linphone";
  const std::string steps[] = {base, folder, folder + "/plugins", folder + "/" + kConfigName,
                               folder + "/" + kFactoryName};
  for (size_t i = 0; i < std::size(steps); ++i) {
    check.path = steps[i];
    check.state = i == 0 ? CheckConfigHome(steps[i]) : i < 3 ? CheckPrivateFolder(steps[i]) : CheckPrivateFile(steps[i]);
    if (check.state != FolderState::kPrivate) return check;
  }
  check.path = folder;
  return check;
}

std::string EngineFolder() {
  EngineFolderCheck check = CheckEngineFolder();
  return check.state == FolderState::kPrivate ? check.path : std::string();
}

std::string EngineFolderRefusal() {
  const EngineFolderCheck check = CheckEngineFolder();
  const std::string what = "通话引擎的配置“" + check.path + "”";
  const std::string why = "。它保存着您的通话账户，为安全起见本程序不使用它";
  switch (check.state) {
    case FolderState::kPrivate:
      return {};
    case FolderState::kNoHome:
      return "找不到当前用户的主文件夹（未设置 HOME），无法保存通话引擎的配置，本程序不能启动。";
    case FolderState::kCannotCreate:
      return "无法创建或读取" + what + "，本程序不能启动。请检查该位置的权限。";
    case FolderState::kNotAFolder:
      return what + "是一个链接，或不是应有的文件夹或文件" + why + "，请删除或改名后再启动。";
    case FolderState::kOtherOwner:
      return what + "不属于当前用户" + why + "，请删除或改名后再启动。";
    case FolderState::kWritableByOthers:
      return what + "可被其他用户写入" + why + "，请去掉其他用户的写权限（chmod go-w）后再启动。";
  }
  return {};
}

ConfigFile ConfigFilePath() {
  ConfigFile config;
  const std::string folder = EngineFolder();
  if (folder.empty()) return config;
  config.path = folder + "/" + kConfigName;
  config.present = FileSize(config.path) > 250;
  return config;
}

std::string FactoryFilePath() {
  const std::string folder = EngineFolder();
  if (folder.empty()) return {};
  const std::string path = folder + "/" + kFactoryName;
  return FileSize(path) > 0 ? path : std::string();
}

}  // namespace qv

// Where the engine keeps its files (ConfigFilePath and FactoryFilePath are
// declared in sip/sip.h): "<XDG_CONFIG_HOME or ~/.config>/Linphone", the
// user's own, never the working folder. The configuration holds the SIP
// account with its digest, which works as the password: the folder and
// everything the phone makes in it are the user's alone (0700 folders,
// 0600 files), and a folder or file of another user, or one others may
// write to, is refused rather than used.
#pragma once

#include <string>

namespace qv {

enum class FolderState {
  kPrivate,           // usable: the user's own, closed to others
  kNoHome,            // neither XDG_CONFIG_HOME, HOME nor the password database names a home
  kCannotCreate,      // missing and cannot be made
  kNotAFolder,        // a link, or not a folder (a file: not a plain file)
  kOtherOwner,        // belongs to another user
  kWritableByOthers,  // others may write to it
};

struct EngineFolderCheck {
  FolderState state = FolderState::kNoHome;
  std::string path;  // the folder, or the folder or file at fault
};

// Makes the engine's folders when missing (Linphone and Linphone/plugins,
// 0700, and a missing configuration home 0700), closes to others what of
// them is the user's own and readable by others (folders 0700, the
// configuration and factory files 0600), and says whether all of it may
// hold the user's data.
EngineFolderCheck CheckEngineFolder();

// The engine's folder when CheckEngineFolder finds it private, else "".
std::string EngineFolder();

// Empty when the engine's folder is private; otherwise why the phone does
// not start, in words for the user (UTF-8).
std::string EngineFolderRefusal();

// $<variable> when it is absolute, else <home>/<fallback> with the home
// from HOME or else the password database; "" when there is none.
std::string XdgFolder(const char* variable, const char* fallback);

// A folder for the user's eyes only: made 0700 (and its missing parents)
// when missing, closed to others (0700) when the user's own; refused when
// a link, another user's or writable by others.
FolderState MakePrivateFolder(const std::string& path);

}  // namespace qv

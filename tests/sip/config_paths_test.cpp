// Where the engine's configuration and factory files are taken from: the
// user's private folder only, never the working folder; what the phone
// makes there is the user's alone, and a folder or file of another user, or
// one others may write to, is refused with a message.
#include "sip/config_paths.h"
#include "sip/sip.h"
#include "sip_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using qvtest::TempHome;

// Makes any missing parent folders with default modes, then writes the given number of 'x' bytes.
// Only the size matters to the code under test, for example 250 bytes against 251.
void WriteFile(const std::string& path, size_t bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Gives the permission bits, including setuid, setgid and sticky, of the path itself: lstat does
// not follow a link. A missing path gives -1, which fails any mode comparison.
int Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// One layout of files under the temporary home; -1 in a size field means that file is not written
// at all.
struct ConfigCase {
  const char* name;
  long workConfig;      // bytes of ./veltophonerc, -1 for none
  long workFactory;     // bytes of ./veltophonerc.factory, -1 for none
  long privateConfig;   // bytes of <config>/Linphone/veltophonerc, -1 for none
  long privateFactory;  // bytes of <config>/Linphone/veltophonerc.factory, -1 for none
  // Whether ConfigFilePath reports the private configuration as existing: in the cases below, a
  // 250-byte private file counts as absent and 251 bytes as present.
  bool present;
  bool factory;  // the private factory file is taken
};

class ConfigFilePathTest : public ::testing::TestWithParam<ConfigCase> {};

// Files written straight under the temporary home, the ./ files of the field comments, never
// change the answer: the path is always the private folder's, whatever lies in the working folder.
TEST_P(ConfigFilePathTest, OnlyThePrivateFolderCounts) {
  TempHome home;
  const ConfigCase& c = GetParam();
  const std::string folder = home.Path() + "/config/Linphone";
  if (c.workConfig >= 0) WriteFile(home.Path() + "/veltophonerc", static_cast<size_t>(c.workConfig));
  if (c.workFactory >= 0) WriteFile(home.Path() + "/veltophonerc.factory", static_cast<size_t>(c.workFactory));
  if (c.privateConfig >= 0) WriteFile(folder + "/veltophonerc", static_cast<size_t>(c.privateConfig));
  if (c.privateFactory >= 0) WriteFile(folder + "/veltophonerc.factory", static_cast<size_t>(c.privateFactory));
  qv::ConfigFile config = qv::ConfigFilePath();
  EXPECT_EQ(config.path, folder + "/veltophonerc");
  EXPECT_EQ(config.present, c.present);
  EXPECT_EQ(qv::FactoryFilePath(), c.factory ? folder + "/veltophonerc.factory" : std::string());
  // Made for the user's eyes only (the configuration home too when the
  // phone made it), and files written before now closed too.
  if (c.privateConfig < 0 && c.privateFactory < 0) {
    EXPECT_EQ(Mode(home.Path() + "/config"), 0700);
  }
  // The engine folder and its plugins folder are 0700 in every case, even with no private file, so
  // the call creates them.
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "/plugins"), 0700);
  // WriteFile left these files with the default mode; they must now be closed to 0600.
  if (c.privateConfig >= 0) {
    EXPECT_EQ(Mode(folder + "/veltophonerc"), 0600);
  }
  if (c.privateFactory >= 0) {
    EXPECT_EQ(Mode(folder + "/veltophonerc.factory"), 0600);
  }
}

// In private_factory, a 3-byte private factory file is taken while a 40-byte one in the working
// folder is ignored; a 0-byte private factory file is not taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFilePathTest,
    ::testing::Values(ConfigCase{"nothing", -1, -1, -1, -1, false, false},
                      ConfigCase{"planted_in_the_working_folder", 4000, 40, -1, -1, false, false},
                      ConfigCase{"planted_beside_the_users_own", 4000, 40, 4000, -1, true, false},
                      ConfigCase{"private_file_small", -1, -1, 250, -1, false, false},
                      ConfigCase{"private_file_configured", -1, -1, 251, -1, true, false},
                      ConfigCase{"private_factory", -1, 40, -1, 3, false, true},
                      ConfigCase{"empty_private_factory", -1, -1, -1, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The other tests expect <home>/config, so the fixture points XDG_CONFIG_HOME there; with it
// unset, the folder follows HOME to <home>/.config and is still made 0700.
TEST(ConfigFilePath, HomeConfigWithoutXdg) {
  TempHome home;
  unsetenv("XDG_CONFIG_HOME");
  qv::ConfigFile config = qv::ConfigFilePath();
  EXPECT_EQ(config.path, home.Path() + "/.config/Linphone/veltophonerc");
  EXPECT_EQ(Mode(home.Path() + "/.config/Linphone"), 0700);
}

// Folders and the file that others may only read are closed to 0700 and 0600 rather than refused:
// the refusal message stays empty.
TEST(ConfigFilePath, UsersOwnFoldersOpenToReadingAreClosed) {
  TempHome home;
  const std::string folder = home.Path() + "/config/Linphone";
  WriteFile(folder + "/veltophonerc", 300);
  std::filesystem::create_directories(folder + "/plugins");
  for (const char* path : {"/config/Linphone", "/config/Linphone/plugins"}) chmod((home.Path() + path).c_str(), 0755);
  chmod((folder + "/veltophonerc").c_str(), 0644);
  EXPECT_EQ(qv::EngineFolderRefusal(), "");
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(folder + "/plugins"), 0700);
  EXPECT_EQ(Mode(folder + "/veltophonerc"), 0600);
  // The configuration home itself is the user's to arrange: read by others
  // is left as it is.
  chmod((home.Path() + "/config").c_str(), 0755);
  EXPECT_EQ(qv::EngineFolderRefusal(), "");
  EXPECT_EQ(Mode(home.Path() + "/config"), 0755);
}

// Order: an absolute variable value; else HOME plus the given folder; else the home from the
// password database. That home is unknown here, so it is only checked for being absolute and
// containing /.config.
TEST(XdgFolder, VariableElseHomeElseThePasswordDatabase) {
  TempHome home;
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(qv::XdgFolder("XDG_CONFIG_HOME", ".config"), "/x/config");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // ignored, as the base directory rules say
  EXPECT_EQ(qv::XdgFolder("XDG_CONFIG_HOME", ".config"), home.Path() + "/.config");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  const std::string fromDatabase = qv::XdgFolder("XDG_CONFIG_HOME", ".config");
  ASSERT_FALSE(fromDatabase.empty());
  EXPECT_EQ(fromDatabase.front(), '/');
  EXPECT_NE(fromDatabase.find("/.config"), std::string::npos);
}

// A folder or file that others may have put there or may change: refused,
// with the thing at fault and the reason in the message.
struct Refusal {
  const char* name;
  // Expected in both check.path and the message, relative to the temporary home.
  const char* at;  // under the temporary home
  // Builds the faulty layout under the given home before the check runs.
  std::function<void(const std::string& home)> make;
  qv::FolderState state;
  const char* says;
  // chown to another user needs root, so these cases are skipped for other users.
  bool needsRoot;
};

// Used only as the owner and group that chown gives in the cases needing root.
constexpr uid_t kOtherUser = 65534;

const Refusal kRefusals[] = {
    {"engine_folder_of_another_user", "/config/Linphone",
     [](const std::string& h) {
       std::filesystem::create_directories(h + "/config/Linphone");
       chown((h + "/config/Linphone").c_str(), kOtherUser, kOtherUser);
     },
     qv::FolderState::kOtherOwner, "不属于当前用户", true},
    {"engine_folder_writable_by_others", "/config/Linphone",
     [](const std::string& h) {
       std::filesystem::create_directories(h + "/config/Linphone");
       chmod((h + "/config/Linphone").c_str(), 0777);
     },
     qv::FolderState::kWritableByOthers, "可被其他用户写入", false},
    {"engine_folder_shared_with_the_sticky_bit", "/config/Linphone",
     [](const std::string& h) {
       std::filesystem::create_directories(h + "/config/Linphone");
       // The sticky bit does not save the engine folder itself: 01777 is still refused as writable
       // by others, and the message names chmod go-w.
       chmod((h + "/config/Linphone").c_str(), 01777);
     },
     qv::FolderState::kWritableByOthers, "chmod go-w", false},
    {"engine_folder_a_link", "/config/Linphone",
     [](const std::string& h) {
       std::filesystem::create_directories(h + "/elsewhere");
       std::filesystem::create_directories(h + "/config");
       // The engine folder as a link is refused even though its target is the user's own folder.
       std::filesystem::create_directory_symlink(h + "/elsewhere", h + "/config/Linphone");
     },
     qv::FolderState::kNotAFolder, "是一个链接", false},
    {"plugins_of_another_user", "/config/Linphone/plugins",
     [](const std::string& h) {
       std::filesystem::create_directories(h + "/config/Linphone/plugins");
       chown((h + "/config/Linphone/plugins").c_str(), kOtherUser, kOtherUser);
     },
     qv::FolderState::kOtherOwner, "不属于当前用户", true},
    {"configuration_of_another_user", "/config/Linphone/veltophonerc",
     [](const std::string& h) {
       WriteFile(h + "/config/Linphone/veltophonerc", 300);
       chown((h + "/config/Linphone/veltophonerc").c_str(), kOtherUser, kOtherUser);
     },
     qv::FolderState::kOtherOwner, "不属于当前用户", true},
    {"configuration_writable_by_others", "/config/Linphone/veltophonerc",
     [](const std::string& h) {
       WriteFile(h + "/config/Linphone/veltophonerc", 300);
       chmod((h + "/config/Linphone/veltophonerc").c_str(), 0666);
     },
     qv::FolderState::kWritableByOthers, "可被其他用户写入", false},
    {"factory_file_of_another_user", "/config/Linphone/veltophonerc.factory",
     [](const std::string& h) {
       WriteFile(h + "/config/Linphone/veltophonerc.factory", 30);
       chown((h + "/config/Linphone/veltophonerc.factory").c_str(), kOtherUser, kOtherUser);
     },
     qv::FolderState::kOtherOwner, "不属于当前用户", true},
    {"configuration_home_of_another_user", "/config",
     [](const std::string& h) {
       // The configuration home is refused when another user owns it or others may write to it,
       // though being readable by others is left alone.
       std::filesystem::create_directories(h + "/config");
       chown((h + "/config").c_str(), kOtherUser, kOtherUser);
     },
     qv::FolderState::kOtherOwner, "不属于当前用户", true},
    {"configuration_home_writable_by_others", "/config",
     [](const std::string& h) {
       std::filesystem::create_directories(h + "/config");
       chmod((h + "/config").c_str(), 0777);
     },
     qv::FolderState::kWritableByOthers, "可被其他用户写入", false},
};

class EngineFolderRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(EngineFolderRefusalTest, RefusedWithAMessage) {
  const Refusal& c = GetParam();
  // Skips before TempHome is made, so a skipped case creates nothing.
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TempHome home;
  c.make(home.Path());
  const qv::EngineFolderCheck check = qv::CheckEngineFolder();
  EXPECT_EQ(check.state, c.state);
  EXPECT_EQ(check.path, home.Path() + c.at);
  const std::string message = qv::EngineFolderRefusal();
  EXPECT_NE(message.find(home.Path() + c.at), std::string::npos) << message;
  EXPECT_NE(message.find(c.says), std::string::npos) << message;
  // After a refusal, the folder, configuration and factory paths are all empty, so the engine gets
  // no place under the refused path to read or write.
  EXPECT_EQ(qv::EngineFolder(), "");
  EXPECT_EQ(qv::ConfigFilePath().path, "");
  EXPECT_EQ(qv::FactoryFilePath(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineFolderRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration home may be a shared folder with the sticky bit: others
// cannot move the user's folders in it, so the engine's own are used.
TEST(EngineFolder, ConfigurationHomeInASharedStickyFolderServes) {
  TempHome home;
  std::filesystem::create_directories(home.Path() + "/shared");
  chmod((home.Path() + "/shared").c_str(), 01777);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/shared").c_str(), 1);
  EXPECT_EQ(qv::EngineFolder(), home.Path() + "/shared/Linphone");
  EXPECT_EQ(Mode(home.Path() + "/shared/Linphone"), 0700);
}

}  // namespace

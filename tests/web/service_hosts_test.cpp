/*
 * ServiceSettingFiles chooses which settings files to read from an executable folder, a system
 * config folder and the XDG_CONFIG_HOME and HOME variables, and ReadServiceSettings merges the
 * KEY=VALUE lines of the listed files in order. Each test gets a new temporary folder. Both
 * variables are saved before the test and restored or unset after it, because tests change them
 * for the whole process.
 */
#include "web/service_hosts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class ServiceSettingFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-hosts-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the pattern string itself becomes the new folder's
    // path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // An unset variable is saved as nullopt, so TearDown can unset it again rather than set it
      // to empty.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* names[] = {"XDG_CONFIG_HOME", "HOME"};
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(names[i], saved_[i]->c_str(), 1);
      else unsetenv(names[i]);
    }
    // The error_code form keeps a failed removal from throwing inside TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before anything reads it.
    std::ofstream(path) << text;
  }
  static void SetOrUnset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  fs::path dir_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(ServiceSettingFilesTest, InstalledPhoneReadsSystemThenUserFile) {
  const std::string exe = (dir_ / "usr/lib/veltophone").string();
  const std::string etc = (dir_ / "etc").string();
  const std::string home = (dir_ / "home").string();
  const std::string xdg = (dir_ / "xdg").string();
  // Unlike the build-folder case, no service.conf is put beside this executable folder.
  fs::create_directories(exe);
  const struct {
    const char* xdgConfigHome;
    const char* home;
    // The system file comes first and the user file second, so the user file's lines win when the
    // files are merged.
    std::vector<std::string> files;
  } cases[] = {
      {xdg.c_str(), home.c_str(), {etc + "/veltophone/service.conf", xdg + "/veltophone/service.conf"}},
      {nullptr, home.c_str(), {etc + "/veltophone/service.conf", home + "/.config/veltophone/service.conf"}},
      // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
      {"rel/config", home.c_str(), {etc + "/veltophone/service.conf", home + "/.config/veltophone/service.conf"}},
      {nullptr, nullptr, {etc + "/veltophone/service.conf"}},
  };
  for (const auto& c : cases) {
    SetOrUnset("XDG_CONFIG_HOME", c.xdgConfigHome);
    SetOrUnset("HOME", c.home);
    // With neither variable set, only the system file is left to read.
    EXPECT_EQ(ServiceSettingFiles(exe, etc), c.files) << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
  }
}

TEST_F(ServiceSettingFilesTest, BuildFolderReadsOnlyItsOwnFile) {
  const fs::path exe = dir_ / "build/bin";
  Put(exe / "service.conf", "QV_HOST_API=127.0.0.1\n");
  setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
  Put(dir_ / "xdg/veltophone/service.conf", "QV_HOST_API=elsewhere.test\n");
  // Even with a user file under XDG_CONFIG_HOME, only the file beside the executable is listed.
  EXPECT_EQ(ServiceSettingFiles(exe.string(), (dir_ / "etc").string()),
            std::vector<std::string>{(exe / "service.conf").string()});
}

TEST_F(ServiceSettingFilesTest, UserLinesOverrideSystemLinesKeyByKey) {
  const fs::path system = dir_ / "etc/veltophone/service.conf";
  const fs::path user = dir_ / "xdg/veltophone/service.conf";
  // Spaces around '=' are trimmed; the '#' line and the line without '=' give no setting.
  Put(system,
      "# the operator's hosts\n"
      "QV_HOST_API = api.example.test\n"
      "QV_HOST_PAY=pay.example.test:80\n"
      "QV_SIP_DOMAIN=sip.example.test\n"
      "not a setting\n");
  // The trailing comment is dropped from the value, and the empty QV_SIP_DOMAIN line leaves the
  // system value in place rather than clearing it.
  Put(user,
      "QV_HOST_API=10.0.0.5   # a test server\n"
      "QV_SIP_DOMAIN=\n");
  const SettingsMap m = ReadServiceSettings({system.string(), user.string(), (dir_ / "missing.conf").string()});
  EXPECT_EQ(m, (SettingsMap{{"QV_HOST_API", "10.0.0.5"},
                            {"QV_HOST_PAY", "pay.example.test:80"},
                            {"QV_SIP_DOMAIN", "sip.example.test"}}));
  // A missing file is skipped without error, so a list of only missing files gives an empty map.
  EXPECT_TRUE(ReadServiceSettings({(dir_ / "missing.conf").string()}).empty());
}

}  // namespace
}  // namespace qv

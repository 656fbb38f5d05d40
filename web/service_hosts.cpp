/*
 * Finds where each service's server is, from a setting looked up in three places: a non-empty
 * environment variable, then the "service.conf" lines, then a built-in default.
 * ServiceSettingFiles chooses which files apply and ReadServiceSettings folds them into one map,
 * later files winning. FileSettings builds that map once, on first use, and keeps it for the rest
 * of the process. ServiceHost and ServiceBase turn a Service into a host or a URL prefix through
 * the key and fallback that SettingOf gives.
 */
#include "web/service_hosts.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "storage/program_folder.h"

namespace qv {

namespace {

// An all-blank string returns empty; otherwise e >= b, so " ab\n" gives b=1, e=2 and "ab".
std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// The executable's folder without its trailing '/'.
std::string ExecutableDir() {
  std::string folder = qv::ExecutableFolder();
  // The size check keeps a root folder "/" whole instead of making it empty.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only absolute paths count: a relative XDG_CONFIG_HOME falls through to HOME, and with neither
  // the user's file is left out.
  if (xdg != nullptr && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return std::string(home) + "/.config";
  return {};
}

const SettingsMap& FileSettings() {
  // Never destroyed: request threads are detached and may read it while
  // the process ends.
  static const SettingsMap& settings =
      *new SettingsMap(ReadServiceSettings(ServiceSettingFiles(ExecutableDir(), "/etc")));
  return settings;
}

struct HostSetting {
  const char* key;
  const char* fallback;
};

HostSetting SettingOf(Service service) {
  switch (service) {
    case Service::Api:
    // Api and Message share one key and host; ServiceBase adds kApiPort to both.
    case Service::Message: return {"QV_HOST_API", "127.0.0.1"};
    case Service::Contacts: return {"QV_HOST_CONTACTS", "127.0.0.1:8901"};
    case Service::Pay: return {"QV_HOST_PAY", "127.0.0.1:8902"};
    case Service::UserCenter: return {"QV_HOST_USERCENTER", "127.0.0.1:8903"};
    case Service::Mobile: return {"QV_HOST_MOBILE", "127.0.0.1:8904"};
    case Service::Site: return {"QV_HOST_SITE", "127.0.0.1:8905"};
    case Service::Lookup: return {"QV_HOST_LOOKUP", "127.0.0.1:8906"};
    case Service::SipDomain: return {"QV_SIP_DOMAIN", "127.0.0.1"};
  }
  // Reached only for a value outside the enum: the empty key finds nothing, so the host comes back
  // empty.
  return {"", ""};
}

}  // namespace

std::vector<std::string> ServiceSettingFiles(std::string_view executableDir, std::string_view systemConfigDir) {
  // A build run from its own folder carries its settings beside it, and
  // nothing on the machine may change where its tests go.
  std::string beside = std::string(executableDir) + "/service.conf";
  // When the file beside the executable exists it is the only one read, whatever /etc or the
  // user's folder hold.
  if (access(beside.c_str(), F_OK) == 0) return {beside};
  std::vector<std::string> files{std::string(systemConfigDir) + "/veltophone/service.conf"};
  if (std::string user = UserConfigFolder(); !user.empty()) files.push_back(user + "/veltophone/service.conf");
  return files;
}

SettingsMap ReadServiceSettings(const std::vector<std::string>& files) {
  SettingsMap m;
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      const size_t hash = line.find('#');
      // The comment is cut before the '=' is looked for, so a '#' inside a value ends that value.
      if (hash != std::string::npos) line.resize(hash);
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = Trim(std::string_view(line).substr(0, eq));
      std::string value = Trim(std::string_view(line).substr(eq + 1));
      // An empty value leaves what an earlier file or the default says.
      if (!key.empty() && !value.empty()) m[key] = value;
    }
  }
  return m;
}

std::string ServiceSetting(std::string_view key, std::string_view fallback) {
  const std::string name(key);
  // An environment variable that is set but empty counts as unset.
  if (const char* env = std::getenv(name.c_str()); env != nullptr && *env != '\0') return env;
  const auto& file = FileSettings();
  if (auto it = file.find(key); it != file.end() && !it->second.empty()) return it->second;
  return std::string(fallback);
}

std::string ServiceHost(Service service) {
  const HostSetting s = SettingOf(service);
  return ServiceSetting(s.key, s.fallback);
}

std::string ServiceBase(Service service) {
  std::string base = "http://" + ServiceHost(service);
  if (service == Service::Api || service == Service::Message) base += ":" + std::to_string(kApiPort);
  return base;
}

}  // namespace qv

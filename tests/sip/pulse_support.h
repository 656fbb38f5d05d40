// The test session's PulseAudio server (scripts/with-display starts one):
// extra null sinks and sources loaded for a test and unloaded after it,
// and which sinks have a playback stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

inline bool PulseRuns() { return RunCommand("pactl info").find("Server Name") != std::string::npos; }

// A module loaded for one test and unloaded after it (or at Unload).
class PulseModule {
 public:
  explicit PulseModule(const std::string& args) {
    const std::string out = RunCommand("pactl load-module " + args);
    index_ = out.empty() ? -1 : std::atoi(out.c_str());
  }
  ~PulseModule() { Unload(); }
  PulseModule(const PulseModule&) = delete;
  PulseModule& operator=(const PulseModule&) = delete;
  void Unload() {
    if (index_ >= 0) RunCommand("pactl unload-module " + std::to_string(index_));
    index_ = -1;
  }
  bool Loaded() const { return index_ >= 0; }

 private:
  int index_ = -1;
};

// A null sink (or source) whose name and description are both `name`.
inline std::string NullSinkArgs(const std::string& name) {
  return "module-null-sink sink_name=" + name + " sink_properties=device.description=" + name;
}
inline std::string NullSourceArgs(const std::string& name) {
  return "module-null-source source_name=" + name + " description=" + name;
}

// The index of a sink by name, "" when there is none.
inline std::string SinkIndex(const std::string& name) {
  std::istringstream in(RunCommand("pactl list short sinks"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string index, sinkName;
    fields >> index >> sinkName;
    if (sinkName == name) return index;
  }
  return "";
}

// True when a playback stream plays on the sink named `name`.
inline bool SinkHasStream(const std::string& name) {
  const std::string sink = SinkIndex(name);
  if (sink.empty()) return false;
  std::istringstream in(RunCommand("pactl list short sink-inputs"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string input, on;
    fields >> input >> on;
    if (on == sink) return true;
  }
  return false;
}

}  // namespace qvtest

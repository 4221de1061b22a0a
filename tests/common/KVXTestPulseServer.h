#pragma once
// A private PulseAudio server for the sound tests: two null sinks ("KvxNull", the default, and
// "OtherSink") behind a socket in AFolder, which $PULSE_SERVER names from then on. The server's
// own client tool (pactl) is the independent witness of what plays. The server ends by itself 20 s
// after its last client, should a test die before stopping it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kvx::test {

// "FAILED" when the tool fails.
inline std::string RunPulseTool(const std::string& ACommand) {
  std::string out;
  if (FILE* pipe = popen((ACommand + " 2>/dev/null").c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    if (pclose(pipe) != 0) return "FAILED";
  }
  return out;
}

// Polls the server until ACondition holds (it has no notification of ours to wait on).
inline bool WaitForSound(const std::function<bool()>& ACondition,
                         std::chrono::seconds ATimeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ACondition();
}

// The sink name each playing stream is on.
inline std::vector<std::string> StreamSinks() {
  std::vector<std::string> sinks;
  const std::string list = RunPulseTool("pactl list short sinks"),
                    inputs = RunPulseTool("pactl list short sink-inputs");
  size_t at = 0;
  while (at < inputs.size()) {
    const size_t end = inputs.find('\n', at);
    const std::string line = inputs.substr(at, end - at);
    at = end == std::string::npos ? inputs.size() : end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string index = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    const size_t row = list.find(index + "\t") == 0 ? 0 : list.find("\n" + index + "\t");
    if (row == std::string::npos) continue;
    const size_t nameAt = list.find('\t', row + (row ? 1 : 0)) + 1;
    sinks.push_back(list.substr(nameAt, list.find('\t', nameAt) - nameAt));
  }
  return sinks;
}

class TTestPulseServer {
 public:
  // False when the server did not start or answer.
  bool Start(const std::string& AFolder) {
    std::filesystem::create_directories(AFolder);
    const std::string socket = AFolder + "/native";
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const std::string home = "HOME=" + AFolder, runtime = "XDG_RUNTIME_DIR=" + AFolder;
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=20",
        "--disable-shm=yes",
        "--use-pid-file=no",
        "-L",
        "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
        "-L",
        "module-null-sink sink_name=kvx_null sink_properties=device.description=KvxNull",
        "-L",
        "module-null-sink sink_name=kvx_other sink_properties=device.description=OtherSink"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {home, runtime, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (AFolder + "/server.log").c_str(),
                                     O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned =
        posix_spawnp(&FServer, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      FServer = 0;
      return false;
    }
    if (!WaitForSound([] { return RunPulseTool("pactl info") != "FAILED"; })) return false;
    RunPulseTool("pactl set-default-sink kvx_null");
    return true;
  }

  void Stop() {
    if (FServer > 0) {
      ::kill(FServer, SIGTERM);
      ::waitpid(FServer, nullptr, 0);
    }
    FServer = 0;
  }
  ~TTestPulseServer() { Stop(); }

 private:
  pid_t FServer = 0;
};

}  // namespace kvx::test

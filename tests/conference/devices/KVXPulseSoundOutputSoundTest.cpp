// The device audio helper on a private PulseAudio server with two null sinks: the named sink
// gets the stream, an unknown name the default sink, Stop ends it, an unreadable file reports
// the device error. The server's own client tool (pactl) is the independent witness.
#include <gtest/gtest.h>

#include "KVXTestWave.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "conference/devices/KVXDeviceAudioHelper.h"
#include "conference/devices/KVXSoundOutput.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"

extern char** environ;

namespace kvx::test {
namespace {

using namespace std::chrono_literals;

std::string RunTool(const std::string& ACommand) {
  std::string out;
  if (FILE* pipe = popen((ACommand + " 2>/dev/null").c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    if (pclose(pipe) != 0) return "FAILED";
  }
  return out;
}

// Polls the external server until ACondition holds (it has no notification of ours to wait on).
// The server ends by itself 20 s after its last client, should a test die before stopping it.
bool WaitFor(const std::function<bool()>& ACondition, std::chrono::seconds ATimeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ACondition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ACondition();
}

// The sink name each playing stream is on.
std::vector<std::string> StreamSinks() {
  std::vector<std::string> sinks;
  const std::string list = RunTool("pactl list short sinks"),
                    inputs = RunTool("pactl list short sink-inputs");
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

class TWarnings : public TKVXUtilsLogHook {
 public:
  void LogWarning(TKVXLogSelf, std::string_view Msg) override { Lines.emplace_back(Msg); }
  std::vector<std::string> Lines;
};

class TErrors : public TKVXInterfacedObject, public virtual IKVXDeviceErrorCallback {
 public:
  void DeviceError(TKVXDeviceError AError) override { Errors.push_back(AError); }
  std::vector<TKVXDeviceError> Errors;
};

class PulseSoundOutputSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = std::string(getenv("HOME")) + "/pulse";
    std::filesystem::create_directories(Dir);
    const std::string socket = Dir + "/native";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const std::string home = "HOME=" + Dir, runtime = "XDG_RUNTIME_DIR=" + Dir;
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
    posix_spawn_file_actions_addopen(&actions, 1, (Dir + "/server.log").c_str(), O_WRONLY | O_CREAT,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawnp(&Server, "pulseaudio", &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WaitFor([] { return RunTool("pactl info") != "FAILED"; }));
    RunTool("pactl set-default-sink kvx_null");
  }
  static void TearDownTestSuite() {
    if (Server > 0) {
      kill(Server, SIGTERM);
      waitpid(Server, nullptr, 0);
    }
  }
  void SetUp() override {
    Loop = MakeKVX<TKVXHeadlessMainLoop>();
    SetGlobalMainLoop(Loop);
    SetGlobalUtilsLog(Warnings);
  }
  void TearDown() override {
    SetGlobalUtilsLog(nullptr);
    SetGlobalMainLoop(nullptr);
  }

  static inline std::string Dir;
  static inline pid_t Server = 0;
  TKVXPtr<TKVXHeadlessMainLoop> Loop;
  TKVXPtr<TWarnings> Warnings = MakeKVX<TWarnings>();
  TKVXPtr<TErrors> Errors = MakeKVX<TErrors>();
};

TEST_F(PulseSoundOutputSoundTest, TheNamedSinkGetsTheStreamAndStopEndsIt) {
  const std::string file = WriteTestWave(Dir + "/long.wav", 8000, 8000 * 20);
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("OtherSink", file, Errors);
  EXPECT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"kvx_other"}; }));
  helper->Stop();
  EXPECT_TRUE(WaitFor([] { return StreamSinks().empty(); }));

  helper->PlayFile("No such speaker", file, Errors);  // the default sink instead
  EXPECT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }));
  helper->Stop();
  EXPECT_TRUE(WaitFor([] { return StreamSinks().empty(); }));
  EXPECT_TRUE(Errors->Errors.empty());
}

TEST_F(PulseSoundOutputSoundTest, AShortFilePlaysToItsEnd) {
  const std::string file = WriteTestWave(Dir + "/short.wav", 8000, 8000);
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("KvxNull", file, Errors);
  EXPECT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"kvx_null"}; }));
  EXPECT_TRUE(WaitFor([] { return StreamSinks().empty(); }));  // one second later, by itself
  EXPECT_TRUE(Errors->Errors.empty());
}

TEST_F(PulseSoundOutputSoundTest, AnUnreadableFileGivesTheDeviceError) {
  auto helper = NewDeviceAudioHelper();
  helper->PlayFile("default", Dir + "/missing.wav", Errors);
  ASSERT_EQ(Loop->WaitAndProcess(15000ms), 1u);
  EXPECT_EQ(Errors->Errors, std::vector<TKVXDeviceError>{TKVXDeviceError::deAudioOutputCantPlay});
  ASSERT_EQ(Warnings->Lines.size(), 1u);
  EXPECT_EQ(Warnings->Lines[0].rfind("TKVXPulseSoundOutput default EKVXSoundFileError ", 0), 0u)
      << Warnings->Lines[0];
}

}  // namespace
}  // namespace kvx::test

#pragma once
// The client program as a real process, headless unless the environment gives it a display, in a
// home of its own per test.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KVXClientTestSupport.h"
#include "client/KVXProgramStart.h"

namespace kvx::test {

namespace fs = std::filesystem;

// The ceiling of every wait on the program's own lines and exit: CI may run it on two busy
// cores under AddressSanitizer, where its start alone can take many seconds.
inline constexpr std::chrono::seconds KProcessWait{60};

class TClientProcess {
 public:
  TClientProcess(const fs::path& AOutput, std::vector<std::string> AEnv,
                 std::vector<std::string> AArgs)
      : FOutput(AOutput) {
    std::vector<std::string> argv = {KVX_CLIENT_BINARY};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : AEnv) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (AOutput.string() + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (AOutput.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&FPid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Never leaves a child behind, whatever the test asserted.
  ~TClientProcess() {
    if (FPid > 0 && !FExited) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }

  bool Started() const { return FPid > 0; }
  std::string Out() const { return ReadFileText(FOutput.string() + ".out"); }
  std::string Err() const { return ReadFileText(FOutput.string() + ".err"); }
  bool OutHas(const std::string& AText) const { return Out().find(AText) != std::string::npos; }
  bool WaitForOut(const std::string& AText) const {
    return WaitFor([&] { return OutHas(AText); }, KProcessWait);
  }
  void Signal(int ASignal) { ::kill(FPid, ASignal); }
  // The exit code, or -1 when the process did not end normally in time.
  int WaitExit(std::chrono::milliseconds ATimeout = KProcessWait) {
    if (!FExited && !WaitFor([&] { return Reap(); }, ATimeout)) return -1;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
  }
  // Until the program has taken ASignal in hand: blocked (its very first step) or caught (its
  // handler), as the kernel shows the process.
  bool WaitSignalTaken(int ASignal) {
    const unsigned long long bit = 1ull << (ASignal - 1);
    const auto has = [&](const std::string& AStatus, const char* AField) {
      const size_t at = AStatus.find(AField);
      return at != std::string::npos &&
             (std::stoull(AStatus.substr(at + 7, 20), nullptr, 16) & bit) != 0;
    };
    return WaitFor(
        [&] {
          const std::string status = ReadFileText("/proc/" + std::to_string(FPid) + "/status");
          return has(status, "SigBlk:") || has(status, "SigCgt:");
        },
        KProcessWait);
  }
  // Until the process stopped itself (SIGSTOP); false when it did not in time.
  bool WaitStopped() {
    return WaitFor(
        [&] {
          int status = 0;
          return ::waitpid(FPid, &status, WNOHANG | WUNTRACED) == FPid && WIFSTOPPED(status);
        },
        KProcessWait);
  }

 private:
  bool Reap() {
    if (FExited) return true;
    if (::waitpid(FPid, &FStatus, WNOHANG) == FPid) FExited = true;
    return FExited;
  }

  fs::path FOutput;
  pid_t FPid = -1;
  int FStatus = 0;
  bool FExited = false;
};

// A home and a runtime folder of their own per test; ExtraEnv joins the environment of the
// clients started afterwards.
class TClientProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Home() / ".config");
    fs::create_directories(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all);
  }
  fs::path Home() const { return FDir.Path() / "home"; }
  fs::path Runtime() const { return FDir.Path() / "run"; }
  fs::path ConfigIni() const { return Home() / ".config" / "varnelclient" / "config.ini"; }
  fs::path ChannelDir() const { return Runtime() / "varnel-client"; }

  std::vector<std::string> Env(const fs::path& AConfigHome, const fs::path& ARuntime) const {
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "HOME=" + Home().string(),
        "XDG_CONFIG_HOME=" + (AConfigHome.empty() ? Home() / ".config" : AConfigHome).string(),
        "XDG_RUNTIME_DIR=" + (ARuntime.empty() ? Runtime() : ARuntime).string(),
        "VARNEL_POLICY_FILE=" + (FDir.Path() / "no-policy.ini").string(),
        "LANG=C.UTF-8"};
    env.insert(env.end(), ExtraEnv.begin(), ExtraEnv.end());
    return env;
  }
  std::unique_ptr<TClientProcess> Start(std::vector<std::string> AArgs = {},
                                        const fs::path& AConfigHome = {},
                                        const fs::path& ARuntime = {}) {
    const fs::path output = FDir.Path() / ("client" + std::to_string(FCount++));
    return std::make_unique<TClientProcess>(output, Env(AConfigHome, ARuntime), std::move(AArgs));
  }
  // The interactive first instance, once it listens for the others.
  std::unique_ptr<TClientProcess> StartFirst(std::vector<std::string> AArgs = {}) {
    auto first = Start(std::move(AArgs));
    EXPECT_TRUE(first->Started());
    EXPECT_TRUE(first->WaitForOut("is running")) << first->Out() << first->Err();
    EXPECT_TRUE(fs::exists(ChannelDir() / KParamReceiverName));
    return first;
  }
  static std::string LastLine(const std::string& AText) {
    std::string text = AText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
  }

  TTempDir FDir;
  int FCount = 0;
  std::vector<std::string> ExtraEnv;
};

}  // namespace kvx::test

// The program as a real process, headless, in a home of its own per test.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "KVXClientTestSupport.h"
#include "client/KVXProgramStart.h"
#include "config/ini/KVXConfigTemplate.h"
#include "platform/KVXInstanceChannel.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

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
  std::string Out() const { return test::ReadFileText(FOutput.string() + ".out"); }
  std::string Err() const { return test::ReadFileText(FOutput.string() + ".err"); }
  bool OutHas(const std::string& AText) const { return Out().find(AText) != std::string::npos; }
  bool WaitForOut(const std::string& AText) const {
    return test::WaitFor([&] { return OutHas(AText); });
  }
  void Signal(int ASignal) { ::kill(FPid, ASignal); }
  // The exit code, or -1 when the process did not end normally in time.
  int WaitExit() {
    if (!FExited && !test::WaitFor([&] { return Reap(); })) return -1;
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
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

class ClientProcessTest : public ::testing::Test {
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
    // Headless unless the test asks for a display.
    if (FDisplay) env.push_back("QT_QPA_PLATFORM=offscreen");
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

  test::TTempDir FDir;
  int FCount = 0;
  bool FDisplay = false;
};

TEST_F(ClientProcessTest, FirstRunWritesConfigFromTemplateAndSigtermEndsInOrder) {
  auto first = StartFirst();
  ASSERT_TRUE(fs::exists(ConfigIni()));
  // The new file is the template (its sections and comments, in order) with the defaults the
  // first save adds.
  auto lines = [](const std::string& AText) {
    std::vector<std::string> result;
    std::istringstream in(AText);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.push_back(line);
    }
    return result;
  };
  const auto tmpl = lines(std::string(ConfigTemplate()));
  const auto written = lines(test::ReadFileText(ConfigIni()));
  size_t at = 0;
  for (const auto& line : written)
    if (at < tmpl.size() && line == tmpl[at]) ++at;
  EXPECT_EQ(at, tmpl.size()) << "template line missing: " << (at < tmpl.size() ? tmpl[at] : "");

  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  EXPECT_TRUE(first->OutHas("Signal 15: orderly exit"));
  EXPECT_NE(LastLine(first->Out()).find("Varnel Communication Client ends"), std::string::npos)
      << first->Out();
}

TEST_F(ClientProcessTest, SigtermStoresTheMainWindowPosition) {
  FDisplay = true;
  auto first = StartFirst();
  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  const std::string config = test::ReadFileText(ConfigIni());
  const size_t window = config.find("[Window]");
  ASSERT_NE(window, std::string::npos) << config;
  EXPECT_NE(config.find("Width = 1500", window), std::string::npos) << config.substr(window);
  EXPECT_NE(config.find("Height = 795", window), std::string::npos) << config.substr(window);
}

TEST_F(ClientProcessTest, SecondInstanceHandsItsLinkOverAndEnds) {
  auto first = StartFirst();
  auto second = Start({"kvx://meet.example:8443/duva/?l=bob&p=secret&nickname=A!%20B"});
  EXPECT_EQ(second->WaitExit(), 0) << second->Out() << second->Err();
  EXPECT_TRUE(second->OutHas("Another instance runs"));
  EXPECT_FALSE(second->OutHas("is running"));
  ASSERT_TRUE(
      first->WaitForOut("Invitation link received: kvx://meet.example:8443/duva/?l=bob&p=***"))
      << first->Out();
  // No secret reaches either log.
  EXPECT_FALSE(first->OutHas("secret"));
  EXPECT_FALSE(second->OutHas("secret"));

  // Without parameters the second only asks the first to come to the front.
  auto third = Start();
  EXPECT_EQ(third->WaitExit(), 0);
  EXPECT_TRUE(first->WaitForOut("Asked to come to the front"));

  first->Signal(SIGINT);
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  EXPECT_NE(LastLine(first->Out()).find("Varnel Communication Client ends"), std::string::npos);
}

TEST_F(ClientProcessTest, SilentAndSubProcessStartBesideTheInteractiveInstance) {
  auto first = StartFirst();
  for (const char* sw : {"/silent", "/SILENT", "/SubProcess", "/subPROCESS"}) {
    SCOPED_TRACE(sw);
    auto beside = Start({"/NoVideo", sw});
    EXPECT_TRUE(beside->WaitForOut("is running")) << beside->Out() << beside->Err();
    beside->Signal(SIGTERM);
    EXPECT_EQ(beside->WaitExit(), 0);
  }
  // A parameter that only begins with the switch is an ordinary one: handed over.
  for (const char* sw : {"/silent=1", "/SubProcessX"}) {
    SCOPED_TRACE(sw);
    auto handed = Start({sw});
    EXPECT_EQ(handed->WaitExit(), 0);
    EXPECT_TRUE(handed->OutHas("Another instance runs"));
  }
  // The interactive one still holds the receiver.
  EXPECT_TRUE(fs::exists(ChannelDir() / KParamReceiverName));
}

TEST_F(ClientProcessTest, CloseRequestRunsTheOrderlyExit) {
  auto first = StartFirst();
  ASSERT_TRUE(SendInstanceMessage(ChannelDir(), KParamReceiverName,
                                  {TKVXInstanceMessageType::imCloseApp, {}}));
  EXPECT_EQ(first->WaitExit(), 0) << first->Out() << first->Err();
  const std::string out = first->Out();
  const size_t close = out.find("Close request received");
  ASSERT_NE(close, std::string::npos) << out;
  EXPECT_NE(out.find("Varnel Communication Client ends", close), std::string::npos);
  EXPECT_NE(LastLine(out).find("Varnel Communication Client ends"), std::string::npos);
}

TEST_F(ClientProcessTest, FatalStartFailureIsReportedAndReleasesTheLock) {
  // A configuration folder that cannot be made: a file stands where its parent should be.
  const fs::path blocked = FDir.Path() / "not-a-folder";
  { std::ofstream(blocked) << "x"; }
  auto failing = Start({}, blocked / "config");
  EXPECT_EQ(failing->WaitExit(), 1) << failing->Out() << failing->Err();
  EXPECT_NE(failing->Err().find("KVXClient: start failed:"), std::string::npos) << failing->Err();
  EXPECT_TRUE(failing->OutHas("Start failed:"));

  // A lock that cannot be made is reported, not taken for another running instance.
  auto noLock = Start({"kvx://meet.example/"}, {}, blocked / "run");
  EXPECT_EQ(noLock->WaitExit(), 1);
  EXPECT_NE(noLock->Err().find("single-instance lock cannot be made"), std::string::npos)
      << noLock->Err();
  EXPECT_FALSE(noLock->OutHas("Another instance runs"));

  // The lock is free again: the next client becomes the first instance.
  auto next = StartFirst();
  next->Signal(SIGTERM);
  EXPECT_EQ(next->WaitExit(), 0);
}

// A damaged config.ini as the user's file never stops the start: the client warns, runs, and a
// SIGTERM ends it in order.
TEST_F(ClientProcessTest, DamagedConfigStartsWarnsAndEndsInOrder) {
  struct TCase {
    const char* Fixture;
    const char* Warning;
  };
  const TCase cases[] = {
      {"unclosed_end.ini", "line 15 is not closed"},
      {"unclosed_middle.ini", "line 5 is not closed"},
      {"nul.ini", "control character 0x00 in line 5"},
      {"ctrl_z.ini", "control character 0x1A in line 13"},
      {"esc_value.ini", "control character 0x1B in line 5"},
      {"utf16_odd.ini", "ends in the middle of a character"},
      {"proxy_bad_blob.ini", "[Proxy] Password cannot be decoded"},
      {"proxy_bad_base64.ini", "[Proxy] Password cannot be decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    fs::create_directories(ConfigIni().parent_path());
    fs::copy_file(fs::path(KVX_TEST_SOURCE_DIR) / "config" / "fixtures" / "damaged" / c.Fixture,
                  ConfigIni(), fs::copy_options::overwrite_existing);
    auto client = StartFirst();
    EXPECT_TRUE(client->OutHas(c.Warning)) << client->Out();
    client->Signal(SIGTERM);
    EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
  }
}

}  // namespace
}  // namespace kvx

// The start of the client as a process: requests that come while it is still starting.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "KVXClientProcess.h"
#include "KVXTestXServer.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class StartupProcessTest : public test::TClientProcessFixture {
 protected:
  // A first instance stopped just after it took the lock, before its user interface exists.
  std::unique_ptr<test::TClientProcess> StartFirstStoppedAtTheLock(
      std::vector<std::string> AArgs = {}) {
    ExtraEnv = {"KVX_TEST_STOP_AT=lock-held"};
    auto first = Start(std::move(AArgs));
    EXPECT_TRUE(first->WaitStopped()) << first->Out() << first->Err();
    ExtraEnv.clear();
    return first;
  }
};

// KVX_TEST_SIGNAL_AT makes the client send itself SIGTERM at one point of its start: while its
// units are statically initialized (before main), before its units exist, before the instance
// decision, before the main loop exists (with the Qt front end: before the Qt loop replaces the
// start-up loop), and in the loop's first turn.
TEST_F(StartupProcessTest, SigtermAtAnyPointOfTheStartEndsInTheOrderlyExit) {
  for (const char* display : {"", "QT_QPA_PLATFORM=offscreen"}) {
    for (const char* point : {"static-init", "begin", "units", "frontend", "first-turn"}) {
      SCOPED_TRACE(std::string(point) + " " + display);
      ExtraEnv = {std::string("KVX_TEST_SIGNAL_AT=") + point};
      if (*display) ExtraEnv.push_back(display);
      auto client = Start();
      ASSERT_TRUE(client->Started());
      EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
      EXPECT_TRUE(client->OutHas("Signal 15: orderly exit")) << client->Out();
      EXPECT_NE(LastLine(client->Out()).find("Varnel Communication Client ends"), std::string::npos)
          << client->Out();
    }
  }
}

// A second instance started while the first has its lock but no user interface yet: the link is
// taken (and acknowledged) at once and reaches the first instance's receiver once it exists,
// after the first instance's own link, so the newer one is the one that counts.
TEST_F(StartupProcessTest, HandOverWhileTheFirstInstanceIsStartingKeepsTheLink) {
  auto first = StartFirstStoppedAtTheLock({"kvx://meet.example/?l=own"});
  auto second = Start({"kvx://meet.example/duva/?l=bob&p=secret"});
  first->Signal(SIGCONT);
  EXPECT_EQ(second->WaitExit(), 0) << second->Out() << second->Err();
  EXPECT_TRUE(second->OutHas("Another instance runs"));
  ASSERT_TRUE(first->WaitForOut("Invitation link received: kvx://meet.example/duva/?l=bob&p=***"))
      << first->Out();
  const std::string out = first->Out();
  const size_t own = out.find("Invitation link received: kvx://meet.example/?l=own");
  ASSERT_NE(own, std::string::npos) << out;
  EXPECT_LT(own, out.find("Invitation link received: kvx://meet.example/duva/"));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0);
}

// A first instance that never takes the parameters: the second reports it and fails.
TEST_F(StartupProcessTest, HandOverThatIsNotAcknowledgedFails) {
  auto first = StartFirstStoppedAtTheLock();
  auto second = Start({"kvx://meet.example/?l=bob"});
  EXPECT_EQ(second->WaitExit(), 1) << second->Out() << second->Err();
  EXPECT_NE(second->Err().find("KVXClient: the running instance did not take the parameters"),
            std::string::npos)
      << second->Err();
  first->Signal(SIGCONT);
  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0);
}

// A leftover configuration replaces the user's only in the instance that holds the lock, never
// under the feet of a running one.
TEST_F(StartupProcessTest, OnlyTheLockHolderTakesALeftoverConfiguration) {
  auto first = StartFirst();
  const fs::path leftover = ConfigIni().parent_path() / "config.ini.vvm1";
  const std::string before = test::ReadFileText(ConfigIni());
  { std::ofstream(leftover) << "[Global]\n"; }
  auto beside = Start({"/silent"});
  EXPECT_TRUE(beside->WaitForOut("is running")) << beside->Out() << beside->Err();
  beside->Signal(SIGTERM);
  EXPECT_EQ(beside->WaitExit(), 0);
  auto second = Start({"kvx://meet.example/"});
  EXPECT_EQ(second->WaitExit(), 0);
  EXPECT_TRUE(fs::exists(leftover));
  EXPECT_EQ(test::ReadFileText(ConfigIni()), before);

  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitExit(), 0);
  auto next = StartFirst();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(ConfigIni().string() + ".bak"));
  next->Signal(SIGTERM);
  EXPECT_EQ(next->WaitExit(), 0);
}

// A display that cannot be reached (no server behind DISPLAY, the forwarded port of an ended ssh
// session, a screen the server does not have) is one clear message and the client without a
// window, never an abort.
TEST_F(StartupProcessTest, UnreachableDisplayGivesOneMessageAndTheHeadlessClient) {
  test::TTestXServer server;  // one screen: 0
  const std::string live = server.Start();
  ASSERT_FALSE(live.empty()) << "no Xvfb";
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X87"));
  for (const std::string& display :
       {std::string(":87"), std::string("localhost:87.0"), live + ".5"}) {
    SCOPED_TRACE(display);
    ExtraEnv = {"DISPLAY=" + display};
    auto client = StartFirst();
    const std::string out = client->Out();
    EXPECT_NE(out.find("The display \"" + display + "\" cannot be reached"), std::string::npos)
        << out;
    EXPECT_TRUE(client->OutHas("No display: the client runs without a window")) << out;
    const std::string err = client->Err();
    EXPECT_NE(err.find("KVXClient: the display \"" + display +
                       "\" cannot be reached; the client runs without a window\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    client->Signal(SIGTERM);
    EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
    // No crash report: the reports folder holds nothing.
    const fs::path reports = Home() / ".config" / "varnelclient" / "Reports";
    EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports));
  }
}

// A termination request as soon as the program runs, and 50 and 150 ms later, while its
// libraries and units are still starting: the orderly exit each time, never the default end of
// the signal. Between exec and the program's first instruction (its first step blocks the
// signal) only the loader runs and the kernel alone decides; the delays count from the moment
// the kernel shows the signal blocked or caught.
TEST_F(StartupProcessTest, SigtermSoonAfterExecEndsInTheOrderlyExit) {
  for (int delayMs : {0, 50, 150}) {
    SCOPED_TRACE(delayMs);
    auto client = Start();
    ASSERT_TRUE(client->Started());
    ASSERT_TRUE(client->WaitSignalTaken(SIGTERM)) << client->Out() << client->Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    client->Signal(SIGTERM);
    EXPECT_EQ(client->WaitExit(), 0) << client->Out() << client->Err();
    EXPECT_TRUE(client->OutHas("Signal 15: orderly exit")) << client->Out();
  }
}

}  // namespace
}  // namespace kvx

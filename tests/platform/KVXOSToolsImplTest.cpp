/*
 * Tests the OS tools against a private D-Bus daemon started for each test, with a Python fake peer
 * that owns the logind and screen-saver names; both bus addresses given to the tools point at that
 * daemon. Bus signals reach observers only while the headless main loop is turned, which PumpUntil
 * does. TEventRecorder keeps the type of each system event it is sent. The bus tests cover which
 * sleep and lock signals count, how the watcher shared by all instances is counted up and down,
 * inhibition cookies, and log-off. Separate tests cover an unreachable bus and the host name and
 * standard descriptors.
 */
#include "platform/KVXOSToolsImpl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "KVXPlatformTestSupport.h"
#include "KVXTestChild.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "platform/KVXSessionLogOff.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;

class TEventRecorder : public TKVXInterfacedObject, public IKVXObserver {
 public:
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override {
    // Updates whose observable has no system-event parameter give a null from Supports and are
    // ignored.
    if (auto param = Supports<IKVXSystemEventParam>(AObservable))
      Events.push_back(param->GetSystemEventType());
  }
  std::vector<TKVXSystemEventType> Events;
};

bool PythonDbusAvailable() {
  // The exit status is 0 only when python3 runs and can import both modules. Otherwise the fixture
  // skips the test instead of failing it.
  return std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") == 0;
}

// A private bus with the fake logind and screen saver on it; both bus addresses of the OS tools
// point there.
class OSToolsBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon not installed";
    if (!PythonDbusAvailable()) GTEST_SKIP() << "python3-dbus not installed";
    // The config makes the daemon listen on a socket in the temp folder, authenticate with
    // EXTERNAL, and allow any connection to own any name. The fake peer needs that to claim the
    // logind and screen-saver names.
    const std::string config = FDir / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
           "Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << FDir.Path.string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy>"
           "</busconfig>\n";
    ASSERT_TRUE(FDaemon.Start(
        {"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
        /*AQuietErrors=*/true));
    // --print-address=1 makes the daemon write its address to its standard output, which ReadLine
    // takes as the first line within ten seconds.
    const auto address = FDaemon.ReadLine(10s);
    ASSERT_TRUE(address && !address->empty());
    FAddress = *address;
    ASSERT_TRUE(
        FPeer.Start({"/usr/bin/python3", std::string(KVX_TEST_SOURCE_DIR) + "/peers/fake_logind.py",
                     FAddress}));
    // Waiting for READY makes sure the fake owns its names before the tools connect and subscribe.
    ASSERT_TRUE(FPeer.WaitFor("READY"));
    FLoop = MakeKVX<TKVXHeadlessMainLoop>();
    FTools = MakeKVX<TKVXOSTools>(TKVXOSToolsOptions{FAddress, FAddress, FLoop});
  }

  void TearDown() override {
    // SleepNotificationActive is static, so the watcher's state is shared across instances.
    // Unregistering here keeps one test's watcher from carrying over into the next.
    if (FTools && FObserver) FTools->UnRegisterSysEvents(FObserver);
  }

  void Command(const std::string& ACommand) {
    FPeer.WriteLine(ACommand);
    // The fake answers "DONE <command>" after it has emitted the signal, so each command is
    // finished before the next one is sent.
    ASSERT_TRUE(FPeer.WaitFor("DONE " + ACommand));
  }

  // Turns the main loop until the observer has ACount events or a few seconds passed.
  void PumpUntil(size_t ACount) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (FObserver->Events.size() < ACount && std::chrono::steady_clock::now() < deadline)
      FLoop->WaitAndProcess(20ms);
  }

  test::TTempDir FDir;
  test::TTestChild FDaemon, FPeer;
  std::string FAddress;
  TKVXPtr<TKVXHeadlessMainLoop> FLoop;
  TKVXPtr<TKVXOSTools> FTools;
  TKVXPtr<TEventRecorder> FObserver = MakeKVX<TEventRecorder>();
};

TEST_F(OSToolsBusTest, ObserversGetSuspendResumeAndLockOfOwnSessionFromLogindOnly) {
  FTools->RegisterSysEvents(FObserver);
  ASSERT_TRUE(TKVXOSTools::SleepNotificationActive());
  // Signals that must not count: another session's lock, a sleep signal from a connection that
  // does not own the logind name.
  Command("lock-other");
  Command("spoof");
  Command("sleep");
  Command("resume");
  Command("lock");
  // Only suspend, resume and own-session lock may count; the other-session lock and the spoofed
  // sleep must be dropped. One more 50 ms turn after the third event gives any wrongly accepted
  // signal time to arrive, so the exact comparison also proves that nothing extra came.
  PumpUntil(3);
  FLoop->WaitAndProcess(50ms);
  EXPECT_EQ(FObserver->Events, (std::vector<TKVXSystemEventType>{TKVXSystemEventType::stSuspend,
                                                                 TKVXSystemEventType::stResume,
                                                                 TKVXSystemEventType::stLock}));
}

// Two tools instances share one watcher. Registering the same observer twice gives it one delivery
// per signal, and the watcher stays active until the last observer, across both instances, is
// removed.
TEST_F(OSToolsBusTest, TheLastObserverStopsTheWatcherAndRegisteringTwiceStartsItOnce) {
  auto second = MakeKVX<TEventRecorder>();
  FTools->RegisterSysEvents(FObserver);
  FTools->RegisterSysEvents(FObserver);
  auto otherTools = MakeKVX<TKVXOSTools>(TKVXOSToolsOptions{FAddress, FAddress, FLoop});
  otherTools->RegisterSysEvents(second);
  Command("lock");
  PumpUntil(1);
  EXPECT_EQ(FObserver->Events.size(), 1u);  // one watcher, one delivery per observer
  EXPECT_EQ(second->Events.size(), 1u);
  FTools->UnRegisterSysEvents(FObserver);
  EXPECT_TRUE(TKVXOSTools::SleepNotificationActive());
  otherTools->UnRegisterSysEvents(second);
  EXPECT_FALSE(TKVXOSTools::SleepNotificationActive());
  // FObserver is cleared so that TearDown does not unregister it a second time.
  FObserver = nullptr;
}

TEST_F(OSToolsBusTest, KeepScreenOnTakesOneInhibitionAndReleasesItsCookie) {
  FTools->EnableKeepScreenOn();
  const auto inhibit = FPeer.WaitFor("INHIBIT ");
  ASSERT_TRUE(inhibit);
  // The fake prints the inhibit call with '|' between fields, and the cookie is everything after
  // the last '|'. The reason field must be "In a meeting".
  const std::string cookie = inhibit->substr(inhibit->rfind('|') + 1);
  EXPECT_NE(inhibit->find("|In a meeting|"), std::string::npos);
  FTools->EnableKeepScreenOn();  // already on: no second inhibition
  FTools->DisableKeepScreenOn();
  const auto release = FPeer.WaitFor("UN");
  ASSERT_TRUE(release);
  // The release must carry the same cookie that the inhibition returned. The second Disable,
  // already off, must send nothing.
  EXPECT_EQ(*release, "UNINHIBIT " + cookie);
  FTools->DisableKeepScreenOn();
  Command("resume");  // flushes the peer's output: nothing else arrived before it
}

TEST_F(OSToolsBusTest, LogOffTerminatesTheOwnSession) {
  for (const bool force : {false, true}) {
    // Both the plain and the forced log-off must terminate the session object the fake reports as
    // this process's own.
    EXPECT_TRUE(LogOffSession(force, FAddress));
    const auto line = FPeer.WaitFor("TERMINATE ");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "TERMINATE /org/freedesktop/login1/session/_31");
  }
}

// With an unreachable address, two full rounds of register, unregister, enable and disable still
// log exactly one warning per bus and leave nothing pending on the loop. Log-off fails with one
// error line.
TEST(OSToolsNoBusTest, NoBusMeansNoEventsAndOneLogLine) {
  test::TPlatformLogCapture capture;
  auto loop = MakeKVX<TKVXHeadlessMainLoop>();
  const std::string address = "unix:path=/nonexistent/kvx-no-bus";
  auto tools = MakeKVX<TKVXOSTools>(TKVXOSToolsOptions{address, address, loop});
  auto observer = MakeKVX<TEventRecorder>();
  for (int i = 0; i < 2; ++i) {
    tools->RegisterSysEvents(observer);
    tools->UnRegisterSysEvents(observer);
    tools->EnableKeepScreenOn();
    tools->DisableKeepScreenOn();
  }
  EXPECT_EQ(capture.Log->Count("W System bus"), 1u);
  EXPECT_EQ(capture.Log->Count("W Session bus"), 1u);
  EXPECT_EQ(loop->PendingCount(), 0u);
  EXPECT_FALSE(LogOffSession(true, address));
  EXPECT_EQ(capture.Log->Count("E Log-off: no system bus"), 1u);
}

TEST(OSToolsTest, HostNameAndStandardDescriptors) {
  auto tools = MakeKVX<TKVXOSTools>();
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  // GetSystemId must equal gethostname, which the buffer holds with its zero terminator kept.
  EXPECT_EQ(tools->GetSystemId(), name);
  TKVXHandle out = 0, err = 0;
  tools->GetStandardOutputs(out, err);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(err, 2);
  // A process without a standard input gets -1.
  const int saved = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  // With descriptor 0 closed there is no standard input. It is restored with dup2, so afterwards
  // GetStandardInput is 0 again.
  EXPECT_EQ(tools->GetStandardInput(), KVXInvalidHandle);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(tools->GetStandardInput(), 0);
}

}  // namespace
}  // namespace kvx

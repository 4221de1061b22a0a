/*
 * Tests TKVXFullScreenManager through recording fakes: every fake listener and the fake main form
 * append a line to one shared log. Take empties that log, so each check sees only the lines from
 * calls made since the last check. The tests cover that enter and quit notify only on a change of
 * state, and that SetFullScreen notifies every time after the main form. They also cover that a
 * missing main form only warns, that listeners are held once and can be removed, that null is
 * refused, and the command-line interpreter's full-screen commands.
 */
#include "ui/KVXFullScreenManagerImpl.h"

#include <gtest/gtest.h>

#include "KVXUITestSupport.h"
#include "foundation/reports/KVXException.h"
#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

class TRecordingListener : public TKVXInterfacedObject, public virtual IKVXFullScreenListener {
 public:
  explicit TRecordingListener(std::vector<std::string>& ALog, std::string AName)
      : FLog(ALog), FName(std::move(AName)) {}
  void EnterFullScreenMode(int X, int Y, int W, int H) override {
    FLog.push_back(FName + " enter " + std::to_string(X) + "," + std::to_string(Y) + "," +
                   std::to_string(W) + "," + std::to_string(H));
  }
  void EnterFullScreenMode() override { FLog.push_back(FName + " enter"); }
  void QuitFullScreenMode() override { FLog.push_back(FName + " quit"); }

 private:
  // This is a reference to the fixture's log, so a listener must not be called after that log is
  // gone.
  std::vector<std::string>& FLog;
  const std::string FName;
};

class TRecordingMainForm : public TKVXInterfacedObject, public virtual IKVXMainFormManager {
 public:
  explicit TRecordingMainForm(std::vector<std::string>& ALog) : FLog(ALog) {}
  void Minimize(bool) override {}
  void Fullscreen(bool AEnable) override { FLog.push_back(AEnable ? "form full" : "form normal"); }
  bool FullScreenEnabled() override { return false; }
  void Hide(bool) override {}
  void Reduce(TKVXMainFormReduceState) override {}
  TKVXMainFormReduceState GetReduceState() override { return TKVXMainFormReduceState::rsNone; }
  void StayOnTop(bool) override {}
  void ToggleMinimize() override {}
  void ToggleHide() override {}

 private:
  std::vector<std::string>& FLog;
};

class FullScreenManagerTest : public ::testing::Test {
 protected:
  // Listeners a then b are added for every test, and the expected logs show they are told in the
  // order they were added.
  void SetUp() override {
    FManager->AddListener(MakeKVX<TRecordingListener>(FLog, "a"));
    FManager->AddListener(MakeKVX<TRecordingListener>(FLog, "b"));
  }
  // std::exchange hands back the lines gathered so far and leaves the log empty for the next
  // check.
  std::vector<std::string> Take() { return std::exchange(FLog, {}); }
  // Declared before FManager, so it is destroyed after the manager and the listeners that write
  // into it.
  std::vector<std::string> FLog;
  TKVXPtr<TKVXFullScreenManager> FManager = MakeKVX<TKVXFullScreenManager>(NewInterfaceList());
};

using TLines = std::vector<std::string>;

TEST_F(FullScreenManagerTest, EnterAndQuitTellTheListenersOncePerChange) {
  // Quitting while not in full screen is no change, so no listener is told.
  FManager->QuitFullScreenMode();
  EXPECT_TRUE(Take().empty());
  FManager->EnterFullScreenMode(10, 20, 640, 480);
  // A second enter while already in full screen is ignored, new geometry included; only the
  // 10,20,640,480 call is reported.
  FManager->EnterFullScreenMode(0, 0, 1, 1);
  EXPECT_EQ(Take(), (TLines{"a enter 10,20,640,480", "b enter 10,20,640,480"}));
  EXPECT_TRUE(FManager->GetFullScreen());
  FManager->QuitFullScreenMode();
  FManager->QuitFullScreenMode();
  EXPECT_EQ(Take(), (TLines{"a quit", "b quit"}));
  FManager->EnterFullScreenMode();
  EXPECT_EQ(Take(), (TLines{"a enter", "b enter"}));
}

TEST_F(FullScreenManagerTest, SetFullScreenTellsEveryTimeAfterTheMainForm) {
  FManager->SetMainformManager(MakeKVX<TRecordingMainForm>(FLog));
  // Unlike EnterFullScreenMode, a repeated SetFullScreen(true) tells the main form and then the
  // listeners again.
  FManager->SetFullScreen(true);
  FManager->SetFullScreen(true);
  FManager->SetFullScreen(false);
  EXPECT_EQ(Take(), (TLines{"form full", "a enter", "b enter", "form full", "a enter", "b enter",
                            "form normal", "a quit", "b quit"}));
  EXPECT_FALSE(FManager->GetFullScreen());
}

TEST_F(FullScreenManagerTest, WithoutAMainFormTheStateStillFollows) {
  test::TLogCapture capture;
  FManager->SetFullScreen(true);
  EXPECT_TRUE(FManager->GetFullScreen());
  EXPECT_EQ(Take(), (TLines{"a enter", "b enter"}));
  ASSERT_EQ(capture->FWarnings.size(), 1u);
  EXPECT_NE(capture->FWarnings[0].find("before a main-form manager"), std::string::npos);
}

TEST_F(FullScreenManagerTest, ListenersAreHeldOnceAndMayBeRemoved) {
  auto c = MakeKVX<TRecordingListener>(FLog, "c");
  FManager->AddListener(c);
  // Adding the same listener twice keeps a single entry, so c is told once.
  FManager->AddListener(c);
  FManager->EnterFullScreenMode();
  EXPECT_EQ(Take(), (TLines{"a enter", "b enter", "c enter"}));
  FManager->RemoveListener(c);
  FManager->QuitFullScreenMode();
  EXPECT_EQ(Take(), (TLines{"a quit", "b quit"}));
  EXPECT_THROW(FManager->AddListener(nullptr), EAbort);
  EXPECT_THROW(MakeKVX<TKVXFullScreenManager>(nullptr), EAbort);
}

TEST_F(FullScreenManagerTest, StandardInputCommands) {
  const auto interpreter = NewCommandLineInterpreter(FManager);
  struct TCase {
    const char* Line;
    TLines Told;
  };
  // Command names match in any letter case, negative numbers pass through unchanged, enter_fs with
  // fewer than four numbers reports 0,0,0,0, and words after exit_fs are ignored.
  const TCase cases[] = {
      {"ENTER_FS 1 2 300 -4", {"a enter 1,2,300,-4", "b enter 1,2,300,-4"}},
      {"exit_fs", {"a quit", "b quit"}},
      {"enter_fs 5 6", {"a enter 0,0,0,0", "b enter 0,0,0,0"}},
      {"Exit_FS now", {"a quit", "b quit"}},
  };
  for (const auto& c : cases) {
    std::string result;
    interpreter->Interpret(c.Line, result);
    EXPECT_EQ(Take(), c.Told) << c.Line;
    EXPECT_EQ(result, "");
  }
  std::string result;
  // A number that does not convert throws before any listener is told, so the state stays as it
  // was.
  EXPECT_THROW(interpreter->Interpret("enter_fs 1 2 x 4", result), EKVXConvertError);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(FManager->GetFullScreen());
  // No executor is registered under "fullscreen", so interpreting it is an unknown command.
  EXPECT_EQ(FManager->GetExecutor("fullscreen"), nullptr);
  EXPECT_THROW(interpreter->Interpret("fullscreen", result), EKVXUnknownCommandException);
}

}  // namespace
}  // namespace kvx

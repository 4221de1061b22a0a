// The program's entry into the user interface: the Qt loop, the empty main window, the exit.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "KVXTestTempDir.h"
#include "KVXUITestSupport.h"
#include "config/ini/KVXIniConfigImpl.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXUIStart.h"

namespace kvx::test {
namespace {

// A config.ini of one section, in a folder of its own.
struct TTestConfig {
  TTempDir Dir;
  std::string File = Dir / "config.ini";
  TTestConfig() { std::ofstream(File) << "[Global]\r\n"; }
  TKVXPtr<IKVXIniConfig> Load() {
    auto config = MakeIniConfig(File, "");
    config->Load();
    return config;
  }
};

TEST(UIStartTest, MainWindowShowsAnEmptyStageAndClosingItEndsTheLoop) {
  ReleaseQtApplication();  // the loop makes its own application
  TTestConfig file;
  auto config = file.Load();
  // The screenshot script keeps the window up for a while; tests close it on the first turn.
  const char* hold = std::getenv("KVX_SCREENSHOT_HOLD_MS");
  const int holdMs = hold ? std::atoi(hold) : 0;

  int argc = 1;
  char name[] = "kvx_ui_tests";
  char* argv[] = {name, nullptr};
  bool shown = false, emptyStage = false, queuedRan = false;
  const int code = RunQtMainLoop(argc, argv, [&] {
    auto stage = ShowMainWindowWithEmptyStage(config);
    emptyStage = stage && stage->GetStackCount() == 0;
    shown = GetApplicationMainForm() && GetApplicationMainForm()->isVisible();
    QueueInMainThread([&] { queuedRan = true; });  // the process's main loop is Qt's now
    QTimer::singleShot(holdMs, [] { GetApplicationMainForm()->close(); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(emptyStage);
  EXPECT_TRUE(queuedRan);
  EXPECT_FALSE(GetMainStageController());
  EXPECT_EQ(GetApplicationMainForm(), nullptr);
  EXPECT_TRUE(GlobalHeadlessMainLoop());  // the headless loop is back

  // Closing stored where the window was.
  auto reread = file.Load();
  EXPECT_EQ(reread->Window().Width, 1500);
  EXPECT_EQ(reread->Window().Height, 795);
}

TEST(UIStartTest, SessionQuitEndsThroughTheTerminatorAndTheProgramsOwnQuitKeepsItsCode) {
  ReleaseQtApplication();
  auto terminator = MakeKVX<TRecordingTerminator>();
  SetApplicationTerminator(terminator);
  int argc = 1;
  char name[] = "kvx_ui_tests";
  char* argv[] = {name, nullptr};
  // The desktop session ends: Qt quits the application.
  EXPECT_EQ(
      RunQtMainLoop(argc, argv, [] { QTimer::singleShot(0, [] { QCoreApplication::quit(); }); }),
      0);
  EXPECT_EQ(terminator->Calls, 1);

  TTestConfig file;
  auto config = file.Load();
  EXPECT_EQ(RunQtMainLoop(argc, argv,
                          [&] {
                            ShowMainWindowWithEmptyStage(config);
                            GetApplicationMainForm()->setGeometry(40, 30, 900, 600);
                            QuitQtMainLoop(3);
                          }),
            3);
  EXPECT_EQ(terminator->Calls, 1);  // the program's own quit is no end of the session
  SetApplicationTerminator(nullptr);
  // However the loop ended, the window's place is kept.
  auto reread = file.Load();
  EXPECT_EQ(reread->Window().Left, 40);
  EXPECT_EQ(reread->Window().Width, 900);
}

}  // namespace
}  // namespace kvx::test

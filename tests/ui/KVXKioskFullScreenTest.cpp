// Full screen on an X server without a window manager (a kiosk): nobody acts on the full-screen
// request there, so the window must cover its screen by itself. The process test runs this binary
// again on a private Xvfb with Qt's X11 platform; the X server's own view of the window, as
// xwininfo reports it, is the witness.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "KVXTestTempDir.h"
#include "KVXTestXServer.h"
#include "KVXUITestSupport.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXMainFormManagerImpl.h"

extern char** environ;

namespace kvx::test {
namespace {

constexpr const char* KChildSwitch = "KVX_KIOSK_CHILD";

TEST(KioskFullScreenProcessTest, FullScreenWithoutAWindowManagerCoversTheScreen) {
  TTestXServer server;
  const std::string display = server.Start("1280x720x24");
  ASSERT_FALSE(display.empty()) << "no Xvfb";
  TTempDir dir;
  const std::string output = dir / "child.txt";
  // Under AddressSanitizer the X11 libraries read with strndup past a string's end and leave
  // libdbus allocations at exit: the child leaves those two checks out (see screenshot.sh).
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  asan += std::string(asan.empty() ? "" : ":") + "strict_string_checks=0:detect_leaks=0";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
        entry.rfind("ASAN_OPTIONS=", 0) != 0)
      env.push_back(entry);
  }
  env.insert(env.end(), {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "KVX_UI_TEST_DISPLAY=1",
                         std::string(KChildSwitch) + "=1", "ASAN_OPTIONS=" + asan});
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=KioskFullScreenChild.*";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the child did not end\n" << ReadAll(output);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string text = ReadAll(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// "Width: 1280", "Absolute upper-left X:  0", ... of the window, as the X server sees it.
std::string WindowInfo(WId AWindow) {
  std::string out;
  const std::string command = "xwininfo -id " + std::to_string(AWindow) + " 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

TEST(KioskFullScreenChild, TheFormCoversItsScreen) {
  if (!std::getenv(KChildSwitch)) GTEST_SKIP() << "run by KioskFullScreenProcessTest";
  EnsureQtApplication();
  QWidget form;
  form.setGeometry(100, 100, 400, 300);
  form.show();
  SetApplicationMainForm(&form);
  auto manager = MakeKVX<TKVXMainFormManager>(false);
  manager->Fullscreen(true);
  EXPECT_TRUE(manager->FullScreenEnabled());
  const auto covers = [&] {
    const std::string info = WindowInfo(form.winId());
    return info.find("Absolute upper-left X:  0\n") != std::string::npos &&
           info.find("Absolute upper-left Y:  0\n") != std::string::npos &&
           info.find("Width: 1280\n") != std::string::npos &&
           info.find("Height: 720\n") != std::string::npos &&
           info.find("Map State: IsViewable") != std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!covers() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(covers()) << WindowInfo(form.winId());
  SetApplicationMainForm(nullptr);
}

}  // namespace
}  // namespace kvx::test

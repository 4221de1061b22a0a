#include "foundation/reports/KVXCrashHandler.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "KVXTestTempDir.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"
#include "foundation/logging/KVXMemLog.h"
#include "foundation/reports/KVXBugReportImpl.h"

extern char** environ;

namespace kvx {
namespace {

constexpr const char* ChildEnv = "KVX_CRASH_CHILD_DIR";

// A real fault, not one the undefined-behaviour checks of a sanitizer build stop first.
__attribute__((noinline, no_sanitize("undefined"))) void KVXCrashNow(volatile int* p) { *p = 42; }

// Runs only inside the child that the test below starts.
TEST(KVXCrashHandler, ChildCrashes) {
  const char* dir = std::getenv(ChildEnv);
  if (!dir) GTEST_SKIP() << "runs as the crashing child only";
  auto d = MakeKVX<TKVXLogDispatcher>();
  d->AddLogger(MakeKVX<TKVXMemLog>());
  d->LogWarning(nullptr, "last words");
  InstallCrashHandler(dir);
  KVXCrashNow(nullptr);
}

// Runs this test program again with only ATest, ChildEnv set to ADir; the child's wait status, or
// nothing when it had not ended after ATimeout (it is killed then).
std::optional<int> RunChild(const std::string& ATest, const std::filesystem::path& ADir,
                            std::chrono::seconds ATimeout = std::chrono::seconds(60)) {
  std::string filter = "--gtest_filter=" + ATest;
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0)
      env.emplace_back(*e);
  env.push_back(std::string(ChildEnv) + "=" + ADir.string());
  // In a sanitizer build the handler under test, not the sanitizer's, takes the fault; its
  // best-effort part is not async-signal-safe by design.
  env.push_back("ASAN_OPTIONS=handle_segv=0:detect_leaks=0");
  env.push_back("TSAN_OPTIONS=report_signal_unsafe=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return 0;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

std::vector<std::filesystem::path> Files(const std::filesystem::path& ADir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(ADir)) files.push_back(e.path());
  return files;
}

TEST(KVXCrashHandler, FatalSignalLeavesAReportWithTheStack) {
  test::TTempDir dir;
  const auto status = RunChild("KVXCrashHandler.ChildCrashes", dir.Path);
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGSEGV);

  const auto reports = Files(dir.Path);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].filename().string().find("_VarnelCrashReport_"), std::string::npos);
  const std::string text = test::ReadAll(reports[0].string());
  EXPECT_EQ(text.rfind("date/time: ", 0), 0u) << text;
  EXPECT_NE(text.find("Exception:\nSignal 11 (SIGSEGV) at address 0x0000000000000000"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Stack trace:\n0x"), std::string::npos) << text;
  EXPECT_NE(text.find("KVXCrashNow"), std::string::npos) << text;
  EXPECT_NE(text.find("Logs:\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" - last words\r\n"), std::string::npos) << text;
}

// The bug report of the same second keeps its own file: the crash report neither replaces it nor
// is removed by it, and a file already there under the crash report's name is kept.
TEST(KVXCrashHandler, CrashReportNeverTakesTheBugReportsFile) {
  test::TTempDir dir;
  const std::string crash = InstallCrashHandler(dir.Path.string());
  auto report = MakeKVX<TKVXBugReport>(dir.Path.string());
  UninstallCrashHandler();
  EXPECT_NE(crash, report->GetBugReportFileName());
  EXPECT_EQ(std::filesystem::path(crash).parent_path(), dir.Path);
}

// A step of the report that is not safe in a signal handler (reading symbol names) can wait
// forever for a lock another thread holds (here the loader's, held inside dl_iterate_phdr): the
// watchdog ends the process of its signal all the same, with the raw frames on disk.
int HoldLoaderLock(dl_phdr_info*, size_t, void* AInside) {
  static_cast<std::promise<void>*>(AInside)->set_value();
  for (;;) pause();
}

TEST(KVXCrashHandlerProcessTest, ChildHangsWhileReporting) {
  const char* dir = std::getenv(ChildEnv);
  if (!dir) GTEST_SKIP() << "runs as the crashing child only";
  InstallCrashHandler(dir, 1);
  std::promise<void> inside;
  std::thread([&inside] { dl_iterate_phdr(HoldLoaderLock, &inside); }).detach();
  inside.get_future().wait();
  KVXCrashNow(nullptr);
}

TEST(KVXCrashHandlerProcessTest, AReportThatHangsIsCutShortByTheWatchdog) {
  test::TTempDir dir;
  const auto status = RunChild("KVXCrashHandlerProcessTest.ChildHangsWhileReporting", dir.Path,
                               std::chrono::seconds(30));
  ASSERT_TRUE(status) << "the crashed process hung";
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
  const auto reports = Files(dir.Path);
  ASSERT_EQ(reports.size(), 1u);
  const std::string text = test::ReadAll(reports[0].string());
  EXPECT_NE(text.find("Stack trace:\n0x"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[The report was cut short: it took too long]\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kvx

#include "foundation/reports/KVXCrashHandler.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "KVXTestTempDir.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"
#include "foundation/logging/KVXMemLog.h"

extern char** environ;

namespace kvx {
namespace {

constexpr const char* ChildEnv = "KVX_CRASH_CHILD_DIR";

// A real fault, not one the undefined-behaviour checks of a sanitizer build stop first.
__attribute__((noinline, no_sanitize_undefined)) void KVXCrashNow(volatile int* p) { *p = 42; }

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

TEST(KVXCrashHandler, FatalSignalLeavesAReportWithTheStack) {
  test::TTempDir dir;
  std::string filter = "--gtest_filter=KVXCrashHandler.ChildCrashes";
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0)
      env.emplace_back(*e);
  env.push_back(std::string(ChildEnv) + "=" + dir.Path.string());
  // In a sanitizer build the handler under test, not the sanitizer's, takes the fault; its
  // best-effort part is not async-signal-safe by design.
  env.push_back("ASAN_OPTIONS=handle_segv=0:detect_leaks=0");
  env.push_back("TSAN_OPTIONS=report_signal_unsafe=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  std::vector<std::filesystem::path> reports;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path)) reports.push_back(e.path());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].filename().string().find("_VarnelBugReport.txt"), std::string::npos);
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

}  // namespace
}  // namespace kvx
